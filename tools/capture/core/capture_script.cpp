// SPDX-License-Identifier: Zlib
#include "core/capture_script.h"

#include "backends/stop_signals.h"

// Decides the show's next step in a fixed order: stop signal, Escape, close, then a new frame.
// Only a new frame advances the counter.
CaptureScript::Step CaptureScript::next() {
    if (const int signal = stop_signal_received()) interrupt(signal);
    // PressEscape leaves frames_started_ unchanged, so without escape_sent_ the next call would
    // press it again.
    if (escape_frame_ >= 0 && frames_started_ == escape_frame_ && !escape_sent_) {
        escape_sent_ = true;
        return Step::PressEscape;
    }
    if (stop_frame_ >= 0 && frames_started_ >= stop_frame_) {
        closed_ = true;
        return Step::Close;
    }
    if (frames_started_ == 0) first_frame_time_ = CaptureClock::now();
    ++frames_started_;
    counter_ += kCountsPerFrame;
    return Step::NextFrame;
}

std::int64_t CaptureScript::frequency() const { return kCountsPerFrame * fps_; }

void CaptureScript::interrupt(int signal) {
    if (interrupted_by_) return;
    interrupted_by_ = signal;
    stop_before_next_frame();
}
