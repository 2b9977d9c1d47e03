// What the shell needs of the client's update package: whether a background download is
// running, the start and stop of the auto-update thread, and the manual check of the about box.
// The update package assigns these when it loads; until then no update runs, the exit asks
// the ordinary question and the about box says that it cannot check.
#pragma once

#include <functional>

namespace vexa {

struct TUpdateHooks {
    // False while the auto-update download runs.
    std::function<bool()> UpdateOver;
    // Creates and starts the auto-update thread unless one exists.
    std::function<void()> StartAutoUpdate;
    // Asks a running auto-update thread to stop (its waits end at once).
    std::function<void()> StopAutoUpdate;
    // Starts the manual check; the handler receives the number of packages downloaded, or a
    // negative number when the check failed.
    std::function<void(std::function<void(int Count)> Completed)> StartManualCheck;
};

// The hooks in use (all empty until the update package sets them).
TUpdateHooks& UpdateHooks();

// UpdateOver through the hook; true when the hook is not set.
bool UpdateIsOver();

} // namespace vexa
