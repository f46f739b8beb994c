// SPDX-License-Identifier: Zlib
#include "cli/capture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "app/version.h"
#include "backends/stop_signals.h"
#include "encoders/video_encoder.h"
#include "encoders/video_formats.h"

namespace {

// The exit status of a run refused for options that cannot work; any other
// failure ends with 1, a stop signal with its own.
constexpr int kUsageStatus = 2;

// "1 frame", "2 frames".
std::string count_of(long count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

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

// Standard streams closed by whoever started us are opened on the null
// device, so that no file of ours takes their place (and our report lands in
// a WAV). Whether standard output was one of them.
bool reopen_closed_standard_streams() {
#ifdef _WIN32
    return false;
#else
    bool output_closed = false;
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) >= 0) continue;
        if (open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) != stream) return output_closed;
        output_closed = output_closed || stream == STDOUT_FILENO;
    }
    return output_closed;
#endif
}

// What is printed on standard output must reach it: a failure to write it
// (a full disk, a closed pipe) is the run's failure.
int standard_output_status(bool closed) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !closed) return 0;
    say(std::string("cannot write to standard output: ") + (closed ? "it is closed" : std::strerror(errno)));
    return 1;
}

// The capture's line when it ran to its end: frames, show time, speed.
void report_success(long frames, int fps, CaptureClock::duration elapsed) {
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    std::printf("veltrane-capture: %s, %.3f s of show, %.3f ms per frame\n", count_of(frames, "frame").c_str(),
                static_cast<double>(frames) / fps, frames > 0 ? milliseconds / frames : 0.0);
}

// What the outputs are to write, from the options.
OutputSettings output_settings(const CaptureOptions& options) {
    return {.png_folder = options.png_directory,
            .wav_path = options.wav_path,
            .video_path = options.video_path,
            .fps = options.fps,
            .size = options.size,
            .first_frame = options.first_frame,
            .last_frame = options.last_frame,
            .planned_frames = planned_frames(options),
            .overwrite = options.overwrite,
            .preset = options.preset.value_or(kDefaultPreset),
            .crf = options.crf.value_or(kDefaultCrf)};
}

void say_removed(const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    say("removed " + count_of(static_cast<long>(names.size()), "file") +
        " that captures no longer running left unfinished: " + list);
}

// Says what became of frames another run had left in the PNG folder.
void say_earlier_frames(const std::string& folder, const EarlierFrames& earlier) {
    if (earlier.held == 0) return;
    const long kept = earlier.held - earlier.replaced;
    say(folder + " already held " + count_of(earlier.held, "frame") +
        " from another run: " + std::to_string(earlier.replaced) + " replaced, " + std::to_string(kept) + " kept" +
        (kept > 0 ? (kept == 1 ? " (this run did not write it)" : " (this run did not write them)") : ""));
}

// The show ends by itself only at the end of its closing sequence. Any other
// end the script did not ask for came from its window.
bool show_ended_early(const CaptureOptions& options, const CaptureScript& script, long frames) {
    return !script.closed() && (!script.escape_pressed() || frames < planned_frames(options));
}

// frames_written: -1 when nothing was to be written; whole: every file holds
// the frames rendered that it was to hold.
void say_interrupted(int signal, long frames, long frames_written, int fps, bool whole) {
    std::string said = std::string("interrupted by ") + stop_signal_name(signal);
    if (frames == 0) {
        say(said + " before the first frame; nothing was written");
        return;
    }
    char show_time[32];
    std::snprintf(show_time, sizeof show_time, "%.3f s", static_cast<double>(frames) / fps);
    said += " after " + count_of(frames, "frame") + " (" + show_time + " of show)";
    if (frames_written == 0)
        said += ", before the first frame to be written; nothing was written";
    else if (frames_written > 0 && whole)
        said += frames_written == frames ? "; the files hold every one of them"
                                         : "; the files hold the " + count_of(frames_written, "frame") + " asked for";
    say(said);
}

}  // namespace

bool Capture::begin(const std::vector<std::string>& arguments, int& status) {
    output_closed_ = reopen_closed_standard_streams();
    std::string error;
    if (!parse_capture_options(arguments, options_, error)) {
        say(error + "\n(veltrane-capture --help lists the options)");
        status = kUsageStatus;
        return false;
    }
    if (options_.help || options_.version) {
        if (options_.help)
            std::fputs(kCaptureUsage, stdout);
        else
            std::printf("veltrane-capture %s\nLicence: %s\n", kVeltraneVersion, kCaptureLicence);
        status = standard_output_status(output_closed_);
        return false;
    }

    if (!check_capture_options(options_, error)) {
        say(error);
        status = kUsageStatus;
        return false;
    }

    // From here on a stop signal ends the capture with what it has, also
    // while the files are opened.
    stop_signals_install();
    const Opening opened = outputs_.open(output_settings(options_), error);
    say_removed(outputs_.removed_leftovers());
    if (opened != Opening::Opened) {
        if (const int signal = stop_signal_received()) {
            say_interrupted(signal, 0, 0, options_.fps, false);
            status = stop_exit_status(signal);
            return false;
        }
        say(error);
        status = opened == Opening::Conflicting ? kUsageStatus : 1;
        return false;
    }
    if (!options_.quiet) progress_.emplace(planned_frames(options_), options_.fps, stderr_on_terminal());
    video_frames_ = options_.video_path.empty() ? 0 : planned_frames(options_) - options_.first_frame;

    script_.emplace(options_.fps, escape_frame(options_), stop_frame(options_));
    take_frame_ = [this](IDirect3DDevice8& device) {
        if (failure_.empty() && !outputs_.take_frame(device, failure_)) script_->stop_before_next_frame();
        if (progress_) progress_->update(outputs_.frames(), {outputs_.video_frames_encoded(), video_frames_});
    };
    return true;
}

CaptureSize Capture::frame_size() const {
    const RECT frame = frame_in_picture(options_.size);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

FrameDrawing Capture::drawing() const {
    const bool pixels = !options_.png_directory.empty() || !options_.video_path.empty() || options_.no_output;
    return pixels ? FrameDrawing::Drawn : FrameDrawing::Skipped;
}

int Capture::end(int status) {
    const auto elapsed = CaptureClock::now() - script_->first_frame_time();
    const long frames = outputs_.frames();

    // What was rendered is finished properly, also after a signal or an
    // early end of the show. The video's encoder may still be busy: its
    // frames go on counting.
    const bool interrupted = script_->interrupted_by() != 0;
    // Files that took every frame they were given get their names.
    const bool keep = failure_.empty() && (status == 0 || interrupted);
    if (failure_.empty() && status == 0 && !interrupted && show_ended_early(options_, *script_, frames))
        failure_ = "the show ended by itself after " + count_of(frames, "frame") +
                   ", before the capture's end (its window was closed or lost the focus)";
    const auto while_waiting = [&] {
        if (progress_) progress_->update(frames, {outputs_.video_frames_encoded(), outputs_.video_frames_taken()});
    };
    // A failure from here on is the files', not the show's.
    const bool show_failed = status != 0 || !failure_.empty();
    std::string finish_failure;
    if (!outputs_.finish(keep, interrupted, while_waiting, finish_failure) && failure_.empty())
        failure_ = finish_failure;
    if (keep && failure_.empty() && !interrupted && !options_.no_output && outputs_.frames_written() == 0)
        failure_ = "no frame was written: the show ended after " + count_of(frames, "frame") + ", before --from " +
                   std::to_string(options_.first_frame);
    if (progress_) progress_->end(frames, {outputs_.video_frames_encoded(), outputs_.video_frames_taken()});
    say_earlier_frames(options_.png_directory, outputs_.earlier_frames());

    if (!failure_.empty()) say(failure_);
    // A stop signal in the last step counts as much as one during the frames.
    if (const int signal = interrupted ? script_->interrupted_by() : stop_signal_received()) {
        say_interrupted(signal, frames, options_.no_output ? -1 : outputs_.frames_written(), options_.fps,
                        failure_.empty());
        return stop_exit_status(signal);
    }
    if (!failure_.empty() || status != 0) {
        if (show_failed) say("the show could not run to its end");
        return status != 0 ? status : 1;
    }
    report_success(frames, options_.fps, elapsed);
    return standard_output_status(output_closed_);
}

int capture_main(int argc, char** argv) {
#ifdef SIGPIPE
    // A closed standard output or error is told by a failed write, never
    // by a signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        std::vector<std::string> arguments;
        std::string error;
        if (!program_arguments(argc, argv, arguments, error)) {
            say(error);
            return kUsageStatus;
        }
        Capture capture;
        int status = 0;
        if (!capture.begin(arguments, status)) return status;
#ifdef _WIN32
        on_session_end([&capture] {
            capture.script().interrupt(stop_signal_received());
            const int ended = capture.end(0);
            std::fflush(nullptr);
            std::_Exit(ended);
        });
#endif
        return capture.end(run_captured_show(capture.script(), capture.player(), capture.frame_hook(),
                                             capture.frame_size(), capture.drawing()));
    } catch (const std::exception& problem) {
        say(std::string("stopped by an unexpected error: ") + problem.what());
        return 1;
    }
}
