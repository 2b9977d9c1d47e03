// The process-wide state of the running client: where the installation lives, the installed
// main program's version, who is logged in and which taxpayer account is selected; and the
// names of the form-data file type.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace vexa {

class TVexaList;

// The process-wide state. Written on the main thread only; workers only read it (the logged-in
// flag, which they poll while they run, atomically).
class TVexaGlobals {
public:
    // Fills the fields from the running executable and the installation tree.
    TVexaGlobals();

    std::string MainProgramVersion;       // FileVersion of <root>bin/Vexa; "" when unknown
    std::string RootPath;                 // the installation root, ending with "/"
    std::string TempDir;                  // the system's temporary directory, ending with "/"
    std::atomic<bool> LoggedIn = false;   // a user is logged in (read by worker threads)
    int CurrentUserID = -1;               // the logged-in user's ID; -1 when nobody
    int CurrentAccountID = -1;            // the selected taxpayer account's ID; -1 when none
    bool CurrentUserIsSupervisor = false; // the logged-in user has the Supervisor flag
    int LoginType = 0;         // 0 service number, 1 e-mail, 2 mobile number, 3 taxpayer code
    bool OfflineLogin = false; // the log-in was made without the online service
    int TaxLoginState = -1;    // -1 after a log-out, 1 after a taxpayer-code log-in
};

// The single instance, alive from the core's load to its unload.
extern TVexaGlobals* VexaGlobals;

// The code-table document cache: one parsed document per code-table name. Created on first
// use by the code tables and released by the miscellaneous helper.
extern std::unique_ptr<TVexaList> VexaCodeTables;

// The root directory of an installation whose program runs from executablePath: the parent
// of the executable's folder, ending with "/".
std::string RootPathOf(std::string_view executablePath);

// The FileVersion text of <rootPath>bin/Vexa; "" when the file or its version texts are
// missing.
std::string MainProgramVersionOf(std::string_view rootPath);

// "VFD": the file-type name of form-data files.
std::string VexaFileDefaultType();
// ".vfd": the extension of form-data files.
std::string VexaFileDefaultExt();
// "VFD" when FileName's extension is exactly ".vfd" (case counting), otherwise "XLS".
std::string VexaFileType(std::string_view FileName);

} // namespace vexa
