#include "capture.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>

#include "app/version.h"
#include "audio_sink.h"
#include "capture_system.h"
#include "frame_read_back.h"
#include "platform/screen_size.h"
#include "backends/stop_signals.h"
#include "backends/xmp/xmp_player.h"
#include "png_writer.h"
#include "progress.h"
#include "video_encoder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: veltrane-capture [options]\n"
    "Renders the show offline at a fixed frame rate: PNG frames, a WAV of the music, a video.\n"
    "\n"
    "  --fps N         frames per second of show time, 1 to 1000 (default 60)\n"
    "  --seconds S     stop after the frames of S seconds, 0 <= S < 1000000\n"
    "                  (default 30 without --escape-at)\n"
    "  --escape-at S   press Escape at S seconds, 0 <= S < 1000000; the capture ends\n"
    "                  with the show, ten seconds later\n"
    "  --png DIR       write frames as DIR/frame_NNNNNN.png (1024x768 RGB)\n"
    "  --from F        write PNGs from frame F on, F >= 0 (default 0)\n"
    "  --to F          write PNGs up to frame F, inclusive, F >= 0 (default: the last)\n"
    "  --wav FILE      write the music as 44,100 Hz 16-bit stereo WAV\n"
    "  --video FILE    encode frames and music with ffmpeg; FILE's extension picks\n"
    "                  the format (.mp4, .mkv, .webm, ...)\n"
    "  --quiet         no progress on stderr\n"
    "  -h, --help      this text\n"
    "  --version       the version\n"
    "\n"
    "SIGINT, SIGTERM or SIGHUP stop the capture after the current frame; the files\n"
    "then hold every frame rendered so far, and the exit status is 128 + the signal.\n"
#ifdef _WIN32
    "On Windows Ctrl+C in the console is SIGINT, and the show draws through\n"
    "Direct3D 8 in a full-screen window of its own while the capture runs.\n"
#endif
    ;
#ifdef _WIN32
constexpr char kWhereFfmpegComesFrom[] = "(a folder on the PATH must hold ffmpeg.exe)";
#else
constexpr char kWhereFfmpegComesFrom[] = "(Debian package ffmpeg)";
#endif
constexpr double kDefaultSeconds = 30.0;
// Escape to the end of the show: the closing sequence's fade timer.
constexpr double kClosingSeconds = 10.0;
constexpr int kMixRate = 44100;
constexpr int kUsageStatus = 2;

template <typename Number>
bool parse_number(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc() && stop == end;
}

bool parse_seconds(const std::string& text, double& seconds) {
    return parse_number(text, seconds) && std::isfinite(seconds) && seconds >= 0.0 && seconds < 1e6;
}

// What each option with a value accepts, said the way its error says it.
struct ValueOption {
    const char* name;
    const char* accepts;
};

constexpr ValueOption kValueOptions[] = {
    {"--fps", "a whole number from 1 to 1000"},
    {"--seconds", "seconds from 0 up to (not including) 1000000"},
    {"--escape-at", "seconds from 0 up to (not including) 1000000"},
    {"--png", "a folder"},
    {"--from", "a frame number, 0 or more"},
    {"--to", "a frame number, 0 or more"},
    {"--wav", "a file name"},
    {"--video", "a file name"},
};

const ValueOption* value_option(const std::string& name) {
    for (const ValueOption& option : kValueOptions)
        if (name == option.name) return &option;
    return nullptr;
}

bool store_value(const std::string& name, const std::string& value, CaptureOptions& options) {
    if (name == "--fps") return parse_number(value, options.fps) && options.fps >= 1 && options.fps <= 1000;
    if (name == "--seconds" || name == "--escape-at") {
        double seconds = 0.0;
        if (!parse_seconds(value, seconds)) return false;
        (name == "--seconds" ? options.seconds : options.escape_at) = seconds;
        return true;
    }
    if (name == "--from") return parse_number(value, options.first_png) && options.first_png >= 0;
    if (name == "--to") return parse_number(value, options.last_png) && options.last_png >= 0;
    std::string& path = name == "--png"   ? options.png_directory
                        : name == "--wav" ? options.wav_path
                                          : options.video_path;
    path = value;
    return !value.empty();
}

std::string frame_file_name(long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06ld.png", frame);
    return name;
}

// The frame numbers of the frame_NNNNNN.png files already in the folder.
std::set<long> frames_in(const std::string& folder) {
    std::set<long> frames;
    std::error_code problem;
    for (const auto& entry : fs::directory_iterator(folder, problem)) {
        const std::string name = entry.path().filename().string();
        long frame = 0;
        if (name.size() == 16 && name.starts_with("frame_") && name.ends_with(".png") &&
            parse_number(name.substr(6, 6), frame))
            frames.insert(frame);
    }
    return frames;
}

// What each presented frame turns into: PNGs, the music of the frame's
// time, and the frames of a video.
struct FrameWriter {
    const CaptureOptions& options;
    CaptureScript& script;
    OfflineAudioSink& audio;
    WavWriter* wav = nullptr;
    VideoEncoder* video = nullptr;
    PngWritingPool* pngs = nullptr;
    Progress* progress = nullptr;
    long frames_presented = 0;
    long pngs_written = 0;
    std::vector<std::uint8_t> pixels{};
    std::vector<std::int16_t> samples{};
    std::string error{};

    bool wants_png(long frame) const {
        return pngs && frame >= options.first_png && (options.last_png < 0 || frame <= options.last_png);
    }

    void fail(const std::string& why) {
        error = why;
        script.stop_before_next_frame();
    }

    void on_present(IDirect3DDevice8& device) {
        const long frame = frames_presented++;
        if (progress) progress->frame_done(frames_presented);
        if (!error.empty()) return;
        // The volume this frame set holds for its whole stretch of music.
        const long long first = first_sample_of_frame(frame, kMixRate, options.fps);
        const long long next = first_sample_of_frame(frame + 1, kMixRate, options.fps);
        audio.render(static_cast<int>(next - first), samples);
        std::string why;
        if (wav && !wav->write(samples, why)) return fail(why);
        if ((wants_png(frame) || video) && !read_back_frame(device, pixels))
            return fail("frame " + std::to_string(frame) + " could not be read back from the device");
        if (video && !video->add_frame(pixels, samples, why)) return fail(why);
        if (!wants_png(frame)) return;
        const std::string path = (fs::path(options.png_directory) / frame_file_name(frame)).string();
        if (!pngs->add(path, std::move(pixels))) return fail("a PNG frame could not be written");
        ++pngs_written;
    }
};

// Everything that can be known wrong before the first frame is rendered.
// Returns 0, or the exit status after saying why.
int check_before_rendering(const CaptureOptions& options, std::string& ffmpeg) {
    std::string error{};
    if (!check_png_range(options, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n", error.c_str());
        return kUsageStatus;
    }
    if (!options.png_directory.empty()) {
        std::error_code problem;
        fs::create_directories(options.png_directory, problem);
        if (problem) {
            std::fprintf(stderr, "veltrane-capture: cannot make %s: %s\n", options.png_directory.c_str(),
                         problem.message().c_str());
            return 1;
        }
    }
    if (options.video_path.empty()) return 0;
    if (!check_video_path(options.video_path, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n", error.c_str());
        return 1;
    }
    ffmpeg = find_on_path("ffmpeg");
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "veltrane-capture: --video needs ffmpeg, and there is none on the PATH %s\n",
                     kWhereFfmpegComesFrom);
        return 1;
    }
    if (!check_video_format(ffmpeg, options.video_path, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Frames of an earlier run that this one replaced, and those it left.
void say_what_happened_to_earlier_frames(const CaptureOptions& options, const FrameWriter& writer,
                                         const std::set<long>& earlier) {
    if (earlier.empty()) return;
    long replaced = 0;
    for (long frame : earlier)
        if (writer.wants_png(frame) && frame < writer.frames_presented) ++replaced;
    const long kept = static_cast<long>(earlier.size()) - replaced;
    std::fprintf(stderr, "veltrane-capture: %s already held %zu frames from another run: %ld replaced, %ld kept%s\n",
                 options.png_directory.c_str(), earlier.size(), replaced, kept,
                 kept > 0 ? " (they are not frames of this run)" : "");
}

}  // namespace

long first_frame_at(double seconds, int fps) {
    if (seconds <= 0.0) return 0;
    auto frame = static_cast<long>(std::ceil(seconds * fps));
    while (frame > 0 && static_cast<double>(frame - 1) / fps >= seconds) --frame;
    while (static_cast<double>(frame) / fps < seconds) ++frame;
    return frame;
}

long planned_frames(const CaptureOptions& options) {
    const double seconds = options.seconds.value_or(options.escape_at ? -1.0 : kDefaultSeconds);
    long frames = seconds >= 0.0 ? first_frame_at(seconds, options.fps) : std::numeric_limits<long>::max();
    if (options.escape_at) {
        // The frame in which the fade timer passes zero is still presented.
        const long closing = first_frame_at(kClosingSeconds, options.fps) + 1;
        frames = std::min(frames, first_frame_at(*options.escape_at, options.fps) + closing);
    }
    return frames;
}

bool check_png_range(const CaptureOptions& options, std::string& error) {
    if (options.png_directory.empty()) return true;
    if (options.last_png >= 0 && options.first_png > options.last_png) {
        error = "--from " + std::to_string(options.first_png) + " is after --to " + std::to_string(options.last_png) +
                ": no frame would be written";
        return false;
    }
    // The end of the closing sequence may fall a frame later than planned.
    const long last = planned_frames(options) - 1 + (options.escape_at ? 1 : 0);
    if (options.first_png > last) {
        error = "--from " + std::to_string(options.first_png) + " is past the end of the capture (its last frame is " +
                std::to_string(last) + "): no frame would be written";
        return false;
    }
    return true;
}

bool parse_capture_options(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--quiet" || name == "--help" || name == "-h" || name == "--version") {
            (name == "--quiet" ? options.quiet : name == "--version" ? options.version : options.help) = true;
            continue;
        }
        const ValueOption* option = value_option(name);
        if (!option) {
            error = name.starts_with("-") ? "unknown option " + name : "unexpected argument " + name;
            return false;
        }
        if (i + 1 >= arguments.size()) {
            error = name + " needs a value: " + option->accepts;
            return false;
        }
        const std::string& value = arguments[++i];
        if (!store_value(name, value, options)) {
            error = name + " takes " + option->accepts + ", not \"" + value + "\"";
            return false;
        }
    }
    return true;
}

int capture_main(int argc, char** argv) {
    CaptureOptions options;
    std::string error{};
    if (!parse_capture_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n(veltrane-capture --help lists the options)\n", error.c_str());
        return kUsageStatus;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("veltrane-capture %s\n", kVeltraneVersion);
        return 0;
    }
    std::string ffmpeg;
    if (const int status = check_before_rendering(options, ffmpeg)) return status;
    const std::set<long> earlier_frames =
        options.png_directory.empty() ? std::set<long>{} : frames_in(options.png_directory);

#ifdef SIGPIPE
    // A failing ffmpeg shows up as a failed write, not as a signal.
    if (!options.video_path.empty()) std::signal(SIGPIPE, SIG_IGN);
#endif
    stop_signals_install();

    // Without --escape-at the capture needs an end of its own.
    const double seconds = options.seconds.value_or(options.escape_at ? -1.0 : kDefaultSeconds);
    const long escape_frame = options.escape_at ? first_frame_at(*options.escape_at, options.fps) : -1;
    const long stop_frame = seconds >= 0.0 ? first_frame_at(seconds, options.fps) : -1;

    WavWriter wav;
    if (!options.wav_path.empty() && !wav.open(options.wav_path, kMixRate, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n", error.c_str());
        return 1;
    }
    VideoEncoder video;
    if (!options.video_path.empty() &&
        !video.start(ffmpeg, options.video_path, options.fps, kScreenWidth, kScreenHeight, kMixRate, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n", error.c_str());
        return 1;
    }
    std::optional<PngWritingPool> pngs;
    if (!options.png_directory.empty()) pngs.emplace(kScreenWidth, kScreenHeight);
    std::optional<Progress> progress;
    if (!options.quiet) progress.emplace(planned_frames(options), options.fps, isatty(STDERR_FILENO) != 0);

    CaptureScript script(options.fps, escape_frame, stop_frame);
    // The music is mixed into the capture, never played on a sound card.
    OfflineAudioSink audio;
    XmpPlayer player(audio);
    player_install(&player);
    FrameWriter writer{options, script, audio};
    if (!options.wav_path.empty()) writer.wav = &wav;
    if (!options.video_path.empty()) writer.video = &video;
    if (pngs) writer.pngs = &*pngs;
    if (progress) writer.progress = &*progress;

    int status = run_captured_show(script, [&writer](IDirect3DDevice8& device) { writer.on_present(device); });
    const auto elapsed = CaptureClock::now() - script.first_frame_time();
    frame_read_back_release();
    player_install(nullptr);
    if (progress) progress->end(writer.frames_presented);

    // What was rendered is finished properly, also after a failure or a signal.
    const auto keep_first_error = [&writer](bool done, const std::string& why) {
        if (!done && writer.error.empty()) writer.error = why;
    };
    if (pngs) keep_first_error(pngs->finish(error), error);
    if (writer.wav) keep_first_error(wav.finish(error), error);
    if (writer.video) keep_first_error(video.finish(error), error);
    if (pngs && writer.pngs_written == 0 && writer.error.empty() && !script.interrupted_by())
        writer.error = "no frame was written: the show ended after " + std::to_string(writer.frames_presented) +
                       " frames, before --from " + std::to_string(options.first_png);
    say_what_happened_to_earlier_frames(options, writer, earlier_frames);

    const long frames = writer.frames_presented;
    if (!writer.error.empty()) {
        std::fprintf(stderr, "veltrane-capture: %s\n", writer.error.c_str());
        if (status == 0) status = 1;
    }
    if (status != 0) {
        std::fprintf(stderr, "veltrane-capture: the show could not run to its end\n");
        return static_cast<int>(status);
    }
    if (const int signal = script.interrupted_by()) {
        std::fprintf(stderr,
                     "veltrane-capture: interrupted by %s after %ld frames (%.3f s of show); "
                     "the files hold every one of them\n",
                     stop_signal_name(signal), frames, static_cast<double>(frames) / options.fps);
        return 128 + signal;
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    std::printf("veltrane-capture: %ld frames, %.3f s of show, %.3f ms per frame\n", frames,
                static_cast<double>(frames) / options.fps, frames > 0 ? milliseconds / frames : 0.0);
    return 0;
}
