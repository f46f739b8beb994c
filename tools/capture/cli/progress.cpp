// SPDX-License-Identifier: Zlib
#include "cli/progress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(200);
constexpr auto kLogInterval = std::chrono::seconds(5);

// The seconds until done, at the rate so far; -1 when there is no rate yet.
double seconds_left(long done, long total, double seconds_taken) {
    if (done >= total) return 0.0;
    if (done <= 0 || seconds_taken <= 0.0) return -1.0;
    return static_cast<double>(total - done) * seconds_taken / static_cast<double>(done);
}

}  // namespace

Progress::Progress(long total_frames, int fps, bool on_terminal)
    : total_frames_(total_frames), fps_(fps), on_terminal_(on_terminal) {}

std::string Progress::describe(long frames_done, long total_frames, int fps, const EncoderProgress& encoder,
                               double seconds_taken) {
    const double rate = seconds_taken > 0.0 ? frames_done / seconds_taken : 0.0;
    // The encoder runs beside the show, and behind it.
    double left = seconds_left(frames_done, total_frames, seconds_taken);
    if (encoder.total > 0 && left >= 0.0)
        left = std::max(left, seconds_left(encoder.encoded, encoder.total, seconds_taken));
    char left_text[32] = "?";
    if (left >= 0.0) {
        const long seconds = std::lrint(left);
        std::snprintf(left_text, sizeof left_text, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    char video_text[48] = "";
    if (encoder.total > 0) std::snprintf(video_text, sizeof video_text, ", video at frame %ld", encoder.encoded);
    char text[200];
    std::snprintf(text, sizeof text, "frame %ld of %ld (%.1f s of show), %.1f frames/s%s, %s left", frames_done,
                  std::max(total_frames, frames_done), static_cast<double>(frames_done) / fps, rate, video_text,
                  left_text);
    return text;
}

void Progress::update(long frames_done, const EncoderProgress& encoder) {
    const Clock::time_point now = Clock::now();
    // The rates count from the first frame, not from the start-up before it.
    if (!started_ && frames_done > 0) {
        started_ = true;
        start_ = last_shown_ = now;
    }
    if (now - last_shown_ < (on_terminal_ ? kTerminalInterval : kLogInterval)) return;
    last_shown_ = now;
    show(frames_done, encoder, now);
}

void Progress::show(long frames_done, const EncoderProgress& encoder, Clock::time_point now) {
    const std::string text =
        describe(frames_done, total_frames_, fps_, encoder, std::chrono::duration<double>(now - start_).count());
    if (on_terminal_) {
        // Back to the start of the line, and clear what the last text left.
        std::fprintf(stderr, "\rveltrane-capture: %s\033[K", text.c_str());
        line_open_ = true;
    } else {
        std::fprintf(stderr, "veltrane-capture: %s\n", text.c_str());
    }
}

void Progress::end(long frames_done, const EncoderProgress& encoder) {
    if (!line_open_) return;
    show(frames_done, encoder, Clock::now());
    std::fputc('\n', stderr);
    line_open_ = false;
}
