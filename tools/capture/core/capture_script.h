// SPDX-License-Identifier: Zlib
// What the capture tells the show between frames: a performance counter that
// moves only between frames, and Escape or a close at the frames the options
// name (or at once after a stop signal). The same on every platform; each
// hands it to the show through its own Win32.
//
// One rule for what else reaches the show during a capture, on every
// platform: input is the script's. Keys, and a close a person asks for, never
// reach the show from the system; what the system tells the window about
// itself (shown, activated, deactivated) does, as it would in the show. A
// window that loses the focus therefore ends the show early, as it would, and
// the capture says so.
#pragma once

#include <chrono>
#include <cstdint>

// Real time, for the capture's own reports. On Windows the capture stands in
// for the performance counter, which the C++ runtime's steady clock reads too.
#ifdef _WIN32
using CaptureClock = std::chrono::system_clock;
#else
using CaptureClock = std::chrono::steady_clock;
#endif

class CaptureScript {
public:
    enum class Step { NextFrame, PressEscape, Close };

    // escape_frame and stop_frame: -1 for never.
    CaptureScript(int fps, long escape_frame, long stop_frame)
        : fps_(fps), escape_frame_(escape_frame), stop_frame_(stop_frame) {}

    // Asked when the show's message queue is empty: the next frame starts
    // (and the counter moves on) unless the script has something to say
    // first. A stop signal received by now closes the show.
    Step next();

    std::int64_t counter() const { return counter_; }
    std::int64_t frequency() const;

    // Ends the show before the frame after the current one.
    void stop_before_next_frame() { stop_frame_ = frames_started_; }
    // Stops as above, remembering the signal that asked for it (the first wins).
    void interrupt(int signal);
    // The stop signal that ended the capture early, or 0.
    int interrupted_by() const { return interrupted_by_; }
    // Whether the script has closed the show, or pressed Escape.
    bool closed() const { return closed_; }
    bool escape_pressed() const { return escape_sent_; }
    long frames_started() const { return frames_started_; }
    CaptureClock::time_point first_frame_time() const { return first_frame_time_; }

private:
    int fps_;
    long escape_frame_;
    long stop_frame_;
    bool escape_sent_ = false;
    bool closed_ = false;
    long frames_started_ = 0;
    std::int64_t counter_ = 0;
    int interrupted_by_ = 0;
    CaptureClock::time_point first_frame_time_{};
};

// Counts of the virtual counter per frame; its frequency is this × fps.
constexpr std::int64_t kCountsPerFrame = 65536;
