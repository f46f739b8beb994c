#include "capture.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/version.h"
#include "backends/stop_signals.h"
#include "frame_read_back.h"

namespace {

constexpr int kUsageStatus = 2;

// A terminal gets one progress line redrawn in place. The browser's stderr
// is the page's, whatever emscripten says of it.
bool stderr_on_terminal() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void say(const std::string& message) { std::fprintf(stderr, "veltrane-capture: %s\n", message.c_str()); }

// The capture's line when it ran to its end: frames, show time, speed.
void report_success(long frames, int fps, CaptureClock::duration elapsed) {
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    std::printf("veltrane-capture: %ld frames, %.3f s of show, %.3f ms per frame\n", frames,
                static_cast<double>(frames) / fps, frames > 0 ? milliseconds / frames : 0.0);
}

// The show ends by itself only at the end of its closing sequence, which
// takes more than the fade's seconds after Escape. Any other end the script
// did not ask for came from its window.
bool show_ended_early(const CaptureOptions& options, const CaptureScript& script, long frames) {
    if (script.closed()) return false;
    return !script.escape_pressed() || frames < escape_frame(options) + first_frame_at(kFadeSeconds, options.fps);
}

}  // namespace

bool Capture::begin(const std::vector<std::string>& arguments, int& status) {
    std::string error;
    if (!parse_capture_options(arguments, options_, error)) {
        say(error + "\n(veltrane-capture --help lists the options)");
        status = kUsageStatus;
        return false;
    }
    if (options_.help) {
        std::fputs(kCaptureUsage, stdout);
        status = 0;
        return false;
    }
    if (options_.version) {
        std::printf("veltrane-capture %s\n", kVeltraneVersion);
        status = 0;
        return false;
    }
    status = outputs_.open(error);
    if (status != 0) {
        say(error);
        return false;
    }
#ifdef SIGPIPE
    // A failing ffmpeg shows up as a failed write, not as a signal.
    if (!options_.video_path.empty()) std::signal(SIGPIPE, SIG_IGN);
#endif
    stop_signals_install();
    if (!options_.quiet) progress_.emplace(planned_frames(options_), options_.fps, stderr_on_terminal());

    script_.emplace(options_.fps, escape_frame(options_), stop_frame(options_));
    take_frame_ = [this](IDirect3DDevice8& device) {
        if (failure_.empty() && !outputs_.take_frame(device, failure_)) script_->stop_before_next_frame();
        if (progress_) progress_->frame_done(outputs_.frames());
    };
    return true;
}

int Capture::end(int status) {
    const auto elapsed = CaptureClock::now() - script_->first_frame_time();
    frame_read_back_release();
    if (progress_) progress_->end(outputs_.frames());

    // What was rendered is finished properly, also after a failure or a signal.
    std::string error;
    if (!outputs_.finish(script_->interrupted_by() != 0, error) && failure_.empty()) failure_ = error;
    outputs_.report_earlier_frames();
    if (failure_.empty() && status == 0 && show_ended_early(options_, *script_, outputs_.frames()))
        failure_ = "the show ended by itself after " + std::to_string(outputs_.frames()) +
                   " frames, before the capture's end (its window was closed or lost the focus)";

    if (!failure_.empty()) {
        say(failure_);
        if (status == 0) status = 1;
    }
    if (status != 0) {
        say("the show could not run to its end");
        return status;
    }
    const long frames = outputs_.frames();
    if (const int signal = script_->interrupted_by()) {
        std::fprintf(stderr,
                     "veltrane-capture: interrupted by %s after %ld frames (%.3f s of show); "
                     "the files hold every one of them\n",
                     stop_signal_name(signal), frames, static_cast<double>(frames) / options_.fps);
        return 128 + signal;
    }
    report_success(frames, options_.fps, elapsed);
    return 0;
}

int capture_main(int argc, char** argv) {
    Capture capture;
    int status = 0;
    if (!capture.begin(std::vector<std::string>(argv + 1, argv + argc), status)) return status;
    return capture.end(run_captured_show(capture.script(), capture.player(), capture.frame_hook()));
}
