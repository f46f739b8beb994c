/*
 * Turns a frame count and the time since the first frame into a line of text on stderr, at most
 * once per interval. frame_done must be called with 1 first, since that starts the clock; end
 * redraws and closes the terminal line if one is open.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(200);
constexpr auto kLogInterval = std::chrono::seconds(5);

}  // namespace

Progress::Progress(long total_frames, int fps, bool on_terminal)
    : total_frames_(total_frames), fps_(fps), on_terminal_(on_terminal) {}

std::string Progress::describe(long frames_done, long total_frames, int fps, double seconds_taken) {
    const double rate = seconds_taken > 0.0 ? frames_done / seconds_taken : 0.0;
    char left[32] = "?";
    if (rate > 0.0) {
        // The count may pass an estimated total: 1810 frames of 1800 give 0:00 left, and the text
        // says 1810 of 1810.
        const long seconds_left = std::lrint(std::max(0L, total_frames - frames_done) / rate);
        std::snprintf(left, sizeof left, "%ld:%02ld", seconds_left / 60, seconds_left % 60);
    }
    char text[160];
    std::snprintf(text, sizeof text, "frame %ld of %ld (%.1f s of show), %.1f frames/s, %s left", frames_done,
                  std::max(total_frames, frames_done), static_cast<double>(frames_done) / fps, rate, left);
    return text;
}

void Progress::frame_done(long frames_done) {
    const Clock::time_point now = Clock::now();
    // The rate counts from the first frame, not from the start-up before it.
    if (frames_done == 1) start_ = last_shown_ = now;
    // The first frame has just set last_shown_ to now, so nothing shows until a full interval has
    // passed.
    if (now - last_shown_ < (on_terminal_ ? kTerminalInterval : kLogInterval)) return;
    last_shown_ = now;
    show(frames_done, now);
}

void Progress::show(long frames_done, Clock::time_point now) {
    const std::string text =
        describe(frames_done, total_frames_, fps_, std::chrono::duration<double>(now - start_).count());
    if (on_terminal_) {
        // Back to the start of the line, and clear what the last text left.
        std::fprintf(stderr, "\rveltrane-capture: %s\033[K", text.c_str());
        line_open_ = true;
    } else {
        std::fprintf(stderr, "veltrane-capture: %s\n", text.c_str());
    }
}

void Progress::end(long frames_done) {
    // Only a terminal line sets line_open_, so in a log, or before anything was drawn, this prints
    // nothing.
    if (!line_open_) return;
    show(frames_done, Clock::now());
    std::fputc('\n', stderr);
    line_open_ = false;
}
