/*
 * Runs a child program with a thread draining each captured pipe, while the calling thread polls
 * the child against time limits. Each poll applies the limits first and then waits briefly for the
 * end. A limit that is passed leads to a request to stop and, later, to a forced end; the note
 * written on the way opens the error text. The time of the last sign of life is atomic because
 * other threads may set it, whereas a reader's text is plain data that may be read only after
 * join().
 */
#include "child_watch.h"

#include <algorithm>
#include <cstdio>

namespace {

// What is kept of a child's output: its last lines, enough for any message.
constexpr std::size_t kKeptBytes = 16 * 1024;

std::string seconds(std::chrono::milliseconds duration) {
    char text[32];
    // %g drops trailing zeros: 10000 ms gives "10 s", 1500 ms gives "1.5 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

}  // namespace

void PipeReader::start(ChildProcess& child, ChildProcess::Pipe pipe, LineHandler on_line) {
    // The thread uses this reader and the child by reference, so both must outlive it. on_line
    // runs on this thread, not the caller's.
    thread_ = std::thread([this, &child, pipe, on_line = std::move(on_line)] {
        char buffer[4096];
        std::string line;
        const auto end_line = [&] {
            if (on_line) on_line(line);
            if (first_line_.empty()) first_line_ = line;
            text_ += line + '\n';
            // Cut by bytes, so the kept text may begin in the middle of a line.
            if (text_.size() > kKeptBytes) text_.erase(0, text_.size() - kKeptBytes);
            line.clear();
        };
        while (const std::size_t got = child.read(pipe, buffer, sizeof buffer)) {
            for (std::size_t i = 0; i < got; ++i) {
                if (buffer[i] == '\n')
                    end_line();
                else if (buffer[i] != '\r')
                    line += buffer[i];
            }
        }
        // The last line may end without a newline.
        if (!line.empty()) end_line();
    });
}

void PipeReader::join() {
    if (thread_.joinable()) thread_.join();
}

ChildWatcher::ChildWatcher(ChildProcess& child, ChildWatch watch, std::string what)
    : child_(child),
      watch_(std::move(watch)),
      what_(std::move(what)),
      last_sign_(Clock::now().time_since_epoch().count()) {}

void ChildWatcher::act(Clock::time_point now) {
    if (!child_.running() || ended_by_us_) return;
    // A zero time means "not yet". Once the child was asked, only this branch runs: a late sign of
    // life does not withdraw the request.
    if (asked_ != Clock::time_point{}) {
        if (now - asked_ < watch_.after_asking) return;
        child_.end();
        ended_by_us_ = true;
        note_ += "; it had not stopped " + seconds(watch_.after_asking) + " later, and was ended";
        return;
    }
    // Only the first sighting of the stop is kept, so after_stop counts from it. With 10 s
    // after_stop and 5 s after_asking, the child is asked at about 10 s and ended at about 15 s.
    if (stop_seen_ == Clock::time_point{} && watch_.stop_asked && watch_.stop_asked()) stop_seen_ = now;
    const Clock::time_point last_sign{Clock::duration(last_sign_.load())};
    if (stop_seen_ != Clock::time_point{} && now - stop_seen_ >= watch_.after_stop)
        note_ = what_ + " was still at work " +
                (watch_.after_stop.count() == 0 ? "when the stop signal came"
                                                : seconds(watch_.after_stop) + " after the stop signal") +
                ", and was asked to stop";
    else if (now - last_sign >= watch_.silence)
        note_ =
            what_ + " stopped answering (nothing from it for " + seconds(watch_.silence) + "), and was asked to stop";
    else
        return;
    child_.ask_to_stop();
    asked_ = now;
}

bool ChildWatcher::wait_step(std::chrono::milliseconds step) {
    act(Clock::now());
    return child_.wait_for(step);
}

bool ChildWatcher::wait(std::string& error) {
    while (!wait_step(std::chrono::milliseconds(100))) {
    }
    const std::string why = failure();
    if (why.empty()) return true;
    error = why;
    return false;
}

std::string ChildWatcher::failure() const {
    const std::string& how = child_.failure();
    // A note alone makes this a failure, even when the child obeyed the request and exited with
    // status 0.
    if (!note_.empty()) return note_ + (how.empty() ? "" : " (" + how + ")");
    return how.empty() ? "" : what_ + " failed (" + how + ")";
}

bool run_to_end(const std::vector<std::string>& arguments, const ChildWatch& watch, const std::string& what,
                std::string& output, std::string& said, std::string& error) {
    ChildProcess child;
    if (!child.start(arguments, {.output = true, .errors = true}, error)) return false;
    PipeReader out, errors;
    out.start(child, ChildProcess::kOutput);
    errors.start(child, ChildProcess::kErrors);
    // The readers have no line handler, so nothing here renews the sign of life: watch.silence
    // bounds the whole run.
    ChildWatcher watcher(child, watch, what);
    const bool done = watcher.wait(error);
    // Both readers must be joined before their text is read.
    out.join();
    errors.join();
    output = out.text();
    said = errors.first_line();
    if (!done && !said.empty()) error += ": " + said;
    return done;
}
