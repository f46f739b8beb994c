// SPDX-License-Identifier: Zlib
// How the tests start programs: without a shell (each argument as given),
// standard input from /dev/null, standard output and error kept in files of
// a scratch folder of the run's own, and a hard time limit; a failing test
// prints the run (its status, its stderr and its last line).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct ProgramOptions {
    std::vector<std::string> environment;  // NAME=value settings over this process's
    std::string stdout_path;               // where standard output goes (default: a scratch file)
    std::string stderr_path;               // where standard error goes (default: a scratch file)
    bool stderr_into_stdout = false;       // both into standard output's, in the order written
    bool output_to_closed_pipe = false;    // both into a pipe nobody reads: every write fails
};

// A program running in the background, for a test that signals it or looks
// at what it writes while it runs. Killed, if still running, when it goes.
class Program {
public:
    explicit Program(std::vector<std::string> arguments, ProgramOptions options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) const;
    // The exit status, or 128 + the signal that ended it; -1 when it was
    // still running after limit (it is killed then).
    int wait(std::chrono::seconds limit);
    // What it wrote so far.
    std::string out() const;
    std::string err() const;

private:
    std::filesystem::path folder_, out_, err_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

struct ProgramRun {
    std::string program;  // the first argument
    std::chrono::seconds limit;
    int status = -1;  // as Program::wait says it
    std::string out;  // standard output (and error, with stderr_into_stdout)
    std::string err;
    // The last line of standard output that is not empty.
    std::string last_line() const;
};

// The words of a command line a test writes out: apart by spaces, with ''
// for an empty word; nothing else is special.
std::vector<std::string> words(const std::string& text);

// Runs the program to its end, at most limit.
ProgramRun run_program(std::vector<std::string> arguments, std::chrono::seconds limit, ProgramOptions options = {});

// Why a run failed, for a test's message: its status, stderr and last line.
std::ostream& operator<<(std::ostream& out, const ProgramRun& run);
