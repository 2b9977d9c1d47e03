// Starting programs without a shell and waiting for them: posix_spawn with an argument list.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vexa::sys {

// Splits a command-line text into arguments by the rules Windows programs use for their own
// command line: blanks separate arguments, double quotes group blanks into one argument, a
// backslash run before a double quote escapes it. Nothing is expanded or interpreted.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Starts Arguments[0] (searched on PATH when it holds no "/"; a relative path with "/" is taken
// from the current directory) with the given arguments in WorkDir ("" keeps the current one),
// in a session of its own. Returns the child's process id, or -1 when it could not be started.
pid_t SpawnProcess(const std::string& workDir, const std::vector<std::string>& arguments);

// Starts the program like SpawnProcess and does not wait for it; a background thread collects
// its exit status so that no finished child lingers. True when the program was started.
bool StartProcess(const std::string& workDir, const std::vector<std::string>& arguments);

// Waits without limit for the child to end. Its exit code; 128 + the signal number when a
// signal ended it; -1 when the id is not a child of this process.
int WaitProcess(pid_t pid);

} // namespace vexa::sys
