// The capture's progress on stderr: one line redrawn in place on a terminal,
// a plain line every few seconds otherwise.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "capture_script.h"

class Progress {
public:
    // total_frames may be an estimate (the end of the closing sequence is).
    Progress(long total_frames, int fps, bool on_terminal);

    void frame_done(long frames_done);
    // Shows the last count on the redrawn line and ends it, so that later
    // messages start on a line of their own.
    void end(long frames_done);

    // "frame 120 of 1800 (2.0 s of show), 45.3 frames/s, 0:37 left"
    static std::string describe(long frames_done, long total_frames, int fps, double seconds_taken);

private:
    using Clock = CaptureClock;

    void show(long frames_done, Clock::time_point now);

    long total_frames_;
    int fps_;
    bool on_terminal_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_shown_ = start_;
    bool line_open_ = false;
};
