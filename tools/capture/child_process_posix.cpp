/*
 * Runs a program through posix_spawn, joined to us by up to four pipes, and learns how it ended by
 * polling waitpid. start() makes the pipes, gives the child its ends and keeps ours in pipes_,
 * where write(), read() and close() find them. process_ holds the child's id from a successful
 * start until wait_for() collects its status, and is -1 otherwise. The other methods go by that
 * field alone, so a child that has exited still counts as running until wait_for() is called.
 */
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
#include <thread>

#include "child_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSecondInputDescriptor = 3;

std::string reason() { return std::strerror(errno); }

// A pipe whose ends are closed in every child we start (the child's own end
// is handed over by dup2), and which lies above the standard streams even
// when some of those are closed.
bool make_pipe(int ends[2], std::string& error) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = "cannot make a pipe: " + reason();
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        // With standard input closed, pipe2 can return 0 as an end; F_DUPFD_CLOEXEC then copies it
        // to the lowest free descriptor from 4 up. Ends at 0 to 3 could be overwritten by the
        // child's dup2 calls for another pipe.
        if (ends[i] > kSecondInputDescriptor) continue;
        const int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, kSecondInputDescriptor + 1);
        ::close(ends[i]);
        ends[i] = moved;
    }
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    error = "cannot make a pipe: " + reason();
    for (int i = 0; i < 2; ++i)
        if (ends[i] >= 0) ::close(ends[i]);
    return false;
}

std::string describe(int status) {
    // waitpid is called without WUNTRACED, so it reports only children that have ended: what did
    // not exit was killed by a signal.
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string entries = path;
    std::size_t start = 0;
    // With <=, an empty last entry counts too: "/bin:" gives "/bin", then start is 5, the size,
    // and the entry is empty, meaning the current folder.
    while (start <= entries.size()) {
        const std::size_t end = std::min(entries.find(':', start), entries.size());
        const std::string folder = entries.substr(start, end - start);
        const std::string candidate = (fs::path(folder.empty() ? "." : folder) / program).string();
        struct stat info {};
        // access alone would accept a folder, whose execute bit means it may be searched.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

ChildProcess::ChildProcess() : second_input_name_("pipe:" + std::to_string(kSecondInputDescriptor)) {}

ChildProcess::~ChildProcess() {
    if (running()) {
        end();
        // SIGKILL does not collect the child; this wait does, and returns soon after the child is
        // gone, well before the hour.
        wait_for(std::chrono::hours(1));
    }
    for (int pipe = 0; pipe < kPipeCount; ++pipe) close(static_cast<Pipe>(pipe));
}

// The child starts with the signals we ignore or catch at their defaults, in
// a process group of its own.
bool ChildProcess::start(const std::vector<std::string>& arguments, const ChildStreams& streams, std::string& error) {
    const bool wanted[kPipeCount] = {streams.input, streams.second_input, streams.output, streams.errors};
    // The child's end of each pipe, and the descriptor it has there.
    int child_ends[kPipeCount] = {-1, -1, -1, -1};
    constexpr int kChildDescriptor[kPipeCount] = {STDIN_FILENO, kSecondInputDescriptor, STDOUT_FILENO, STDERR_FILENO};
    bool made = true;
    for (int pipe = 0; pipe < kPipeCount && made; ++pipe) {
        if (!wanted[pipe]) continue;
        int ends[2] = {-1, -1};
        made = make_pipe(ends, error);
        if (!made) break;
        const bool child_reads = pipe == kInput || pipe == kSecondInput;
        child_ends[pipe] = ends[child_reads ? 0 : 1];
        pipes_[pipe] = ends[child_reads ? 1 : 0];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.input) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy dup2 makes is not close-on-exec, so it survives into the program while the original
    // ends close.
    for (int pipe = 0; pipe < kPipeCount; ++pipe)
        if (child_ends[pipe] >= 0) posix_spawn_file_actions_adddup2(&actions, child_ends[pipe], kChildDescriptor[pipe]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 means a new group numbered by the child's own id, which is why kill() can take
    // -process_ later.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn returns its error number instead of setting errno. After a failed pipe it is
    // skipped, and the cleanup below serves both cases.
    const int failed = made ? posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ) : 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // If we kept a write end of the child's output open, read() would never see its end.
    for (int end : child_ends)
        if (end >= 0) ::close(end);
    if (made && failed) error = "cannot run " + arguments[0] + ": " + std::strerror(failed);
    if (!made || failed) {
        for (int pipe = 0; pipe < kPipeCount; ++pipe) close(static_cast<Pipe>(pipe));
        return false;
    }
    process_ = child;
    failure_.clear();
    return true;
}

bool ChildProcess::write(Pipe pipe, const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // A pipe may take only part of the data, so the loop goes on from where it stopped. If the
        // child has closed its end, an error comes back only while SIGPIPE is ignored or handled
        // here; its default action ends our process.
        const ssize_t written = ::write(pipes_[pipe], bytes, size);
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

std::size_t ChildProcess::read(Pipe pipe, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(pipes_[pipe], buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

void ChildProcess::close(Pipe pipe) {
    if (pipes_[pipe] >= 0) ::close(pipes_[pipe]);
    // Marks the pipe closed, so a second close() cannot hit a descriptor that has since been
    // reused.
    pipes_[pipe] = -1;
}

bool ChildProcess::running() const { return process_ >= 0; }

bool ChildProcess::wait_for(std::chrono::milliseconds limit) {
    if (process_ < 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // WNOHANG keeps the wait bounded: a limit of 0 looks once, and 25 ms looks at about 0, 10,
        // 20 and 30 ms before giving up.
        const pid_t ended = waitpid(process_, &status, WNOHANG);
        if (ended == process_ || (ended < 0 && errno != EINTR)) {
            failure_ = ended == process_ ? describe(status) : "lost: " + reason();
            process_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// To the child's process group, which it leads: whatever it started (a
// wrapper script's program, say) hears it too.
void ChildProcess::ask_to_stop() {
    if (process_ >= 0) kill(-process_, SIGINT);
}

void ChildProcess::end() {
    if (process_ >= 0) kill(-process_, SIGKILL);
}
