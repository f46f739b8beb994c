#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "child_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string reason() { return std::strerror(errno); }

// Starts the program with its standard input on stdin_fd, or on /dev/null
// when that is -1. The process id, or -1.
//
// The child starts with the signals we ignore or catch at their defaults.
pid_t spawn(const std::vector<std::string>& arguments, int stdin_fd, const std::string& stderr_path,
            std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!stderr_path.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        error = "cannot run " + arguments[0] + ": " + std::strerror(failed);
        return -1;
    }
    return child;
}

}  // namespace

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string entries = path;
    std::size_t start = 0;
    while (start <= entries.size()) {
        const std::size_t end = std::min(entries.find(':', start), entries.size());
        const std::string folder = entries.substr(start, end - start);
        const std::string candidate = (fs::path(folder.empty() ? "." : folder) / program).string();
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string make_work_folder(std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "veltrane-video-XXXXXX").string();
    if (mkdtemp(pattern.data())) return pattern;
    error = "cannot make a work folder: " + reason();
    return "";
}

bool ChildProcess::start(const std::vector<std::string>& arguments, bool piped_input, const std::string& stderr_path,
                         std::string& error) {
    int ends[2] = {-1, -1};
    if (piped_input && pipe2(ends, O_CLOEXEC) != 0) {
        error = "cannot make a pipe: " + reason();
        return false;
    }
    process_ = spawn(arguments, ends[0], stderr_path, error);
    if (piped_input) ::close(ends[0]);
    if (process_ < 0) {
        if (piped_input) ::close(ends[1]);
        return false;
    }
    input_ = ends[1];
    return true;
}

bool ChildProcess::write(const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(input_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            error = reason();
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void ChildProcess::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

bool ChildProcess::wait(const std::string& what, std::string& error) {
    close_input();
    if (process_ < 0) {
        error = what + " was not running";
        return false;
    }
    const pid_t child = process_;
    process_ = -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) {
            error = "lost " + what + ": " + reason();
            return false;
        }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = what + " failed (" +
            (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                               : "signal " + std::to_string(WTERMSIG(status))) +
            ")";
    return false;
}
