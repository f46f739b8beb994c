#include "capture.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/version.h"
#include "audio_sink.h"
#include "backends/stop_signals.h"
#include "backends/xmp/xmp_player.h"
#include "capture_options.h"
#include "capture_outputs.h"
#include "capture_system.h"
#include "frame_read_back.h"
#include "progress.h"

namespace {

constexpr int kUsageStatus = 2;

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

int capture_main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!parse_capture_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        say(error + "\n(veltrane-capture --help lists the options)");
        return kUsageStatus;
    }
    if (options.help) {
        std::fputs(kCaptureUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("veltrane-capture %s\n", kVeltraneVersion);
        return 0;
    }

    // The music is mixed into the capture, never played on a sound card.
    OfflineAudioSink audio;
    XmpPlayer player(audio);
    CaptureOutputs outputs(options, audio);
    if (const int status = outputs.open(error)) {
        say(error);
        return status;
    }
#ifdef SIGPIPE
    // A failing ffmpeg shows up as a failed write, not as a signal.
    if (!options.video_path.empty()) std::signal(SIGPIPE, SIG_IGN);
#endif
    stop_signals_install();
    std::optional<Progress> progress;
    if (!options.quiet) progress.emplace(planned_frames(options), options.fps, isatty(STDERR_FILENO) != 0);

    CaptureScript script(options.fps, escape_frame(options), stop_frame(options));
    std::string failure;
    const FrameHook take_frame = [&](IDirect3DDevice8& device) {
        if (failure.empty() && !outputs.take_frame(device, failure)) script.stop_before_next_frame();
        if (progress) progress->frame_done(outputs.frames());
    };
    int status = run_captured_show(script, player, take_frame);
    const auto elapsed = CaptureClock::now() - script.first_frame_time();
    frame_read_back_release();
    if (progress) progress->end(outputs.frames());

    // What was rendered is finished properly, also after a failure or a signal.
    if (!outputs.finish(script.interrupted_by() != 0, error) && failure.empty()) failure = error;
    outputs.report_earlier_frames();
    if (failure.empty() && status == 0 && show_ended_early(options, script, outputs.frames()))
        failure = "the show ended by itself after " + std::to_string(outputs.frames()) +
                  " frames, before the capture's end (its window was closed or lost the focus)";

    if (!failure.empty()) {
        say(failure);
        if (status == 0) status = 1;
    }
    if (status != 0) {
        say("the show could not run to its end");
        return status;
    }
    const long frames = outputs.frames();
    if (const int signal = script.interrupted_by()) {
        std::fprintf(stderr,
                     "veltrane-capture: interrupted by %s after %ld frames (%.3f s of show); "
                     "the files hold every one of them\n",
                     stop_signal_name(signal), frames, static_cast<double>(frames) / options.fps);
        return 128 + signal;
    }
    report_success(frames, options.fps, elapsed);
    return 0;
}
