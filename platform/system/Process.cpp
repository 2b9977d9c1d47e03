// Process start and wait on posix_spawn; no shell ever sees the arguments.
#include "platform/system/Process.h"

#include <cerrno>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Handed to posix_spawnp below, so the child starts with this process's environment.
extern char** environ;

namespace vexa::sys {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A program path with a directory part but relative to the caller's directory must not be
// resolved against the child's new working directory.
std::string ResolveProgram(const std::string& program) {
    // A bare name must stay bare, because posix_spawnp searches PATH only for names without a
    // slash.
    if (program.find('/') == std::string::npos || program.front() == '/')
        return program;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(program, error);
    return error ? program : absolute.string();
}

} // namespace

// Each outer pass builds one argument. The text "a b" c\"d "" gives three: a b, then c"d, then an
// empty one, since a pair of quotes alone still starts an argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (true) {
        while (i < n && IsBlank(commandLine[i]))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        // Quotes may open and close in mid-argument: a"b c"d gives ab cd. An unclosed quote runs
        // to the end of the text.
        while (i < n && (quoted || !IsBlank(commandLine[i]))) {
            std::size_t backslashes = 0;
            while (i < n && commandLine[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && commandLine[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    argument += '"'; // "" inside quotes stands for one quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // Backslashes not followed by a quote are plain text, so C:\dir stays as it is.
                argument.append(backslashes, '\\');
                // The run of backslashes may have ended at the end of the text or at a separating
                // blank, so both are tested again before a character is taken.
                if (i < n && (quoted || !IsBlank(commandLine[i])))
                    argument += commandLine[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

pid_t SpawnProcess(const std::string& workDir, const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty())
        return -1;
    const std::string program = ResolveProgram(arguments.front());
    std::vector<char*> argv;
    // The pointers borrow from the caller's strings, which outlive the spawn call. The first entry
    // stays as the caller wrote it, even when program was made absolute.
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    // posix_spawnp returns the error number itself and does not report through errno.
    const int error =
        posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

bool StartProcess(const std::string& workDir, const std::vector<std::string>& arguments) {
    const pid_t pid = SpawnProcess(workDir, arguments);
    if (pid < 0)
        return false;
    // The pid is captured by value because the detached thread outlives this call.
    std::thread([pid] { WaitProcess(pid); }).detach();
    return true;
}

int WaitProcess(pid_t pid) {
    int status = 0;
    pid_t result;
    // A signal handled by this process can interrupt waitpid; the child is still running then, so
    // the wait is repeated.
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by signal 9 gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace vexa::sys
