// Keeping a child program in bounds: reading what it says on threads of
// their own, and waiting for it so that a stop signal or a child that stops
// answering never leaves the capture waiting for ever.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

// How long a child may take, and what may cut it short. Past each limit it
// is first asked to stop (ffmpeg then finishes its file at once), and ended
// if it has not stopped after_asking later.
struct ChildWatch {
    using Duration = std::chrono::milliseconds;
    std::function<bool()> stop_asked;  // whether a stop signal has come
    Duration after_stop{10'000};       // how long it may go on after a stop signal
    Duration silence{300'000};         // how long it may go without a sign of life
    Duration after_asking{5'000};
};

// Reads a child's output or errors to their end on a thread of its own,
// handing each line to on_line and keeping the first line and the last few.
class PipeReader {
public:
    using LineHandler = std::function<void(const std::string& line)>;
    PipeReader() = default;
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader() { join(); }

    void start(ChildProcess& child, ChildProcess::Pipe pipe, LineHandler on_line = {});
    // Waits for the end of the pipe, which comes when the child ends.
    void join();
    // What was read; only after join().
    const std::string& text() const { return text_; }
    // Its first line that is not empty, "" for none: with ffmpeg, the cause
    // of what it says after it. Only after join().
    const std::string& first_line() const { return first_line_; }

private:
    std::thread thread_;
    std::string text_;
    std::string first_line_;
};

// Waits for a child within a ChildWatch. Threads feeding or reading the
// child call sign_of_life() when it takes or says something.
class ChildWatcher {
public:
    ChildWatcher(ChildProcess& child, ChildWatch watch, std::string what);

    void sign_of_life() { last_sign_.store(Clock::now().time_since_epoch().count()); }
    // How long the child may still run after a stop signal, from now on.
    void set_after_stop(ChildWatch::Duration after_stop) { watch_.after_stop = after_stop; }

    // Waits up to step for the child to end, asking it to stop or ending it
    // where the watch says so. True once it has ended.
    bool wait_step(std::chrono::milliseconds step);
    // Waits until it ends; true when it exited with status 0, otherwise
    // false with why in error ("ffmpeg failed (exit status 1)", and what the
    // watch did to it).
    bool wait(std::string& error);
    // Why it ended as it did, once wait_step() said it has; "" for status 0.
    std::string failure() const;
    // Whether the watch had to end it.
    bool ended_it() const { return ended_by_us_; }

private:
    using Clock = std::chrono::steady_clock;
    void act(Clock::time_point now);

    ChildProcess& child_;
    ChildWatch watch_;
    std::string what_;
    std::atomic<Clock::rep> last_sign_;
    Clock::time_point stop_seen_{};
    Clock::time_point asked_{};
    bool ended_by_us_ = false;
    std::string note_;
};

// Runs a program to its end within the watch: its standard output in output,
// and what it said on its standard error in said. True when it exited with
// status 0; otherwise false with why in error, followed by the first line it
// said.
bool run_to_end(const std::vector<std::string>& arguments, const ChildWatch& watch, const std::string& what,
                std::string& output, std::string& said, std::string& error);
