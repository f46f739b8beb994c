// SPDX-License-Identifier: Zlib
// The capture's progress on stderr: one line redrawn in place on a terminal,
// a plain line every few seconds otherwise. With a video, the encoder's
// frames count too: the time left lasts until it has done the last one.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "core/capture_script.h"

// How far the video's encoder is: frames encoded of those it will be given
// (none without a video).
struct EncoderProgress {
    long encoded = 0;
    long total = 0;
};

class Progress {
public:
    // total_frames: the frames the show will present.
    Progress(long total_frames, int fps, bool on_terminal);

    // After each frame, and while the files are finished after the last one.
    void update(long frames_done, const EncoderProgress& encoder);
    // Shows the last count on the redrawn line and ends it, so that later
    // messages start on a line of their own.
    void end(long frames_done, const EncoderProgress& encoder);

    // "frame 120 of 1800 (2.0 s of show), 45.3 frames/s, video at frame 100, 0:37 left"
    static std::string describe(long frames_done, long total_frames, int fps, const EncoderProgress& encoder,
                                double seconds_taken);

private:
    using Clock = CaptureClock;

    void show(long frames_done, const EncoderProgress& encoder, Clock::time_point now);

    long total_frames_;
    int fps_;
    bool on_terminal_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_shown_ = start_;
    bool started_ = false;
    bool line_open_ = false;
};
