// The one way the shell hands something to the desktop: a web link or a file to open with the
// program the desktop associates with it. Only http and https links and files that exist are
// handed over, never a command line: module addresses, notices and pages come from tables
// and servers that the user does not control.
#pragma once

#include <string>

namespace vexa {

// Hands an accepted target to the desktop; tests put their own in place of the platform's.
class TShellOpener {
public:
    virtual ~TShellOpener();
    // Target is an http/https link or the absolute path of an existing file; true when the
    // desktop took it.
    virtual bool Open(const std::string& Target, bool IsFile) = 0;
};

// The opener in use: the one installed, else the desktop's.
TShellOpener& ShellOpener();
// Installs Opener (not owned; nullptr: the desktop's) and returns the one it replaces.
TShellOpener* SetShellOpener(TShellOpener* Opener);

// True when Target begins with "http://" or "https://" (any letter case) and has a host.
bool IsWebLink(const std::string& Target);

// Opens an http/https link, or an existing file (a relative path counts from the working
// directory). False, and nothing handed over, for anything else (other schemes, missing
// files, folders) or when the desktop refuses.
bool ShellOpen(const std::string& Target);

} // namespace vexa
