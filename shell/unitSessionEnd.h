// The end of the desktop session (or SIGTERM from the updater or the system) takes the one
// orderly exit path: open pages are closed with force and may save or refuse; nothing is cut
// off without them.
#pragma once

namespace vexa {

// Ends the client the orderly way: through the main window's pages while a user is logged in,
// else at once. A page that refuses keeps the client running.
void SessionEnding();

// Routes SIGTERM and the session manager's end request to SessionEnding (once per process).
void InstallSessionEndHandlers();

} // namespace vexa
