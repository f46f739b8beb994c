// SPDX-License-Identifier: Zlib
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

// Runs a program as a child process, with its output normally sent to files, and waits for it
// under a time limit. run_program() does this in one go, while a Program lets a test send signals
// between start and wait. Each Program owns a scratch folder and removes it in its destructor, so
// output kept there must be read before then. The child's environment is built from this process's
// own, which environ points to.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Only a file's: not what a device such as /dev/full reads without end.
std::string file_text(const fs::path& path) {
    // With the error code a missing file counts as not regular and gives empty text instead of an
    // exception.
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This process's environment with the settings given put over it.
std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
    std::vector<std::string> variables = settings;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        // The name keeps its "=", so a setting for PATH does not also displace PATHEXT.
        const std::string name = text.substr(0, text.find('=') + 1);
        if (std::none_of(settings.begin(), settings.end(),
                         [&name](const std::string& setting) { return setting.starts_with(name); }))
            variables.push_back(text);
    }
    return variables;
}

// Builds the null-ended array that the spawn call expects. The pointers lead into texts, which
// must stay alive and unchanged while they are used.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Program::Program(std::vector<std::string> arguments, ProgramOptions options) {
    std::string pattern = (fs::temp_directory_path() / "veltrane-program-XXXXXX").string();
    // Without a folder nothing is started.
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    out_ = options.stdout_path.empty() ? folder_ / "stdout" : fs::path(options.stdout_path);
    err_ = options.stderr_path.empty() ? folder_ / "stderr" : fs::path(options.stderr_path);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input meets the end at once instead of waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int ends[2] = {-1, -1};
    // If no pipe can be made, both ends stay −1 and the output goes to files after all.
    if (options.output_to_closed_pipe && pipe(ends) == 0) {
        // The child carries out these actions in the order they are added, so the copies must come
        // before the closes.
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Sharing stdout's open file gives both streams one write position, so neither overwrites
        // the other. Stdout has to be opened first.
        if (options.stderr_into_stdout)
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    std::vector<std::string> variables = environment_with(options.environment);
    std::vector<char*> argv = pointers_to(arguments), envp = pointers_to(variables);
    // posix_spawnp looks a name without a slash up in PATH, and returns an error number on
    // failure.
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Nobody reads the pipe: whatever the program writes there fails.
    for (int end : ends)
        if (end >= 0) close(end);
}

Program::~Program() {
    if (started() && !ended_) {
        // SIGKILL cannot be caught, so the wait after it ends. It also reaps the child before its
        // folder is removed.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

void Program::signal(int number) const {
    // Once the child has been reaped its number may belong to another process, so nothing more is
    // sent.
    if (started() && !ended_) kill(pid_, number);
}

int Program::wait(std::chrono::seconds limit) {
    if (!started()) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the deadline is looked at
    // about every 20 ms.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            ended_ = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ended_ = true;
    // A death by signal is reported as shells do, so SIGKILL from elsewhere gives 137. That stays
    // apart from the −1 for a run over its limit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Program::out() const { return file_text(out_); }
std::string Program::err() const { return file_text(err_); }

std::string ProgramRun::last_line() const {
    std::istringstream lines(out);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    return last;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    // Two single quotes alone stand for an empty argument, which splitting at spaces could not
    // give. Quotes do not group words: 'a b' becomes two.
    for (std::string word; in >> word;) words.push_back(word == "''" ? "" : word);
    return words;
}

ProgramRun run_program(std::vector<std::string> arguments, std::chrono::seconds limit, ProgramOptions options) {
    // The name is copied here because the next line moves the arguments away.
    ProgramRun run{.program = arguments.empty() ? "" : arguments.front(), .limit = limit};
    Program program(std::move(arguments), std::move(options));
    run.status = program.wait(limit);
    // Read after the wait, when the output is complete, and before program goes out of scope and
    // takes its folder along.
    run.out = program.out();
    run.err = program.err();
    return run;
}

std::ostream& operator<<(std::ostream& out, const ProgramRun& run) {
    out << fs::path(run.program).filename().string() << " ended with status " << run.status;
    if (run.status == -1) out << " (did not start, or was killed after " << run.limit.count() << " s)";
    out << "\n  its stderr: " << (run.err.empty() ? "(nothing)" : "\n" + run.err);
    const std::string last = run.last_line();
    return out << "\n  its last line: " << (last.empty() ? "(none)" : last);
}
