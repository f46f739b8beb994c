#include "capture.h"

#include <SDL2/SDL.h>

#include <csignal>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/shell.h"
#include "audio_sink.h"
#include "platform/gl/gl_d3d8.h"
#include "platform/process_exit.h"
#include "platform/sdl/sdl_host.h"
#include "platform/xmp/xmp_player.h"
#include "png_writer.h"
#include "video_encoder.h"

namespace {

constexpr char kUsage[] =
    "usage: veltrane-capture [--fps N] [--seconds S] [--escape-at S] [--png DIR] [--from F] [--to F]\n"
    "                        [--wav FILE] [--video FILE] [--quiet]\n";
constexpr double kDefaultSeconds = 30.0;
constexpr std::int64_t kCountsPerFrame = 65536;
constexpr int kMixRate = 44100;

template <typename Number>
bool parse_number(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc() && stop == end;
}

// The SDL host on SDL's offscreen driver, with a counter that moves only
// between frames and a script that presses Escape or closes the window at
// the frames the options name.
class CaptureHost final : public SdlHost {
public:
    CaptureHost(int fps, long escape_frame, long stop_frame)
        : SdlHost(gl_window_setup()), fps_(fps), escape_frame_(escape_frame), stop_frame_(stop_frame) {}

    // Called by the message loop when its queue is empty: the next frame
    // starts unless the script has something to say first.
    void poll_events(std::vector<HostEvent>& events) override {
        std::vector<HostEvent> ignored;  // offscreen windows report nothing the show needs
        SdlHost::poll_events(ignored);
        if (escape_frame_ >= 0 && frames_started_ == escape_frame_ && !escape_sent_) {
            escape_sent_ = true;
            events.push_back(HostEvent::EscapePressed);
            return;
        }
        if (stop_frame_ >= 0 && frames_started_ >= stop_frame_) {
            events.push_back(HostEvent::CloseRequested);
            return;
        }
        if (frames_started_ == 0) first_frame_time_ = std::chrono::steady_clock::now();
        ++frames_started_;
        counter_ += kCountsPerFrame;
    }

    void message_box(const char*, const char*) override {}
    std::int64_t performance_counter() override { return counter_; }
    std::int64_t performance_frequency() override { return kCountsPerFrame * fps_; }

    void stop_before_next_frame() { stop_frame_ = frames_started_; }
    std::chrono::steady_clock::time_point first_frame_time() const { return first_frame_time_; }

private:
    int fps_;
    long escape_frame_;
    long stop_frame_;
    bool escape_sent_ = false;
    long frames_started_ = 0;
    std::int64_t counter_ = 0;
    std::chrono::steady_clock::time_point first_frame_time_{};
};

// What each presented frame turns into: PNGs, the music of the frame's
// time, and the frames of a video.
struct FrameWriter {
    const CaptureOptions& options;
    CaptureHost& host;
    OfflineAudioSink& audio;
    WavWriter* wav = nullptr;
    VideoEncoder* video = nullptr;
    long frames_presented = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::int16_t> samples;
    std::string error;

    bool wants_png(long frame) const {
        return !options.png_directory.empty() && frame >= options.first_png &&
               (options.last_png < 0 || frame <= options.last_png);
    }

    void fail(const std::string& why) {
        error = why;
        host.stop_before_next_frame();
    }

    void on_present() {
        const long frame = frames_presented++;
        if (!options.quiet && frame > 0 && frame % options.fps == 0)
            std::fprintf(stderr, "veltrane-capture: %ld frames\n", frame);
        if (!error.empty()) return;
        // The volume this frame set holds for its whole stretch of music.
        const long long first = first_sample_of_frame(frame, kMixRate, options.fps);
        const long long next = first_sample_of_frame(frame + 1, kMixRate, options.fps);
        audio.render(static_cast<int>(next - first), samples);
        std::string why;
        if (wav && !wav->write(samples, why)) return fail(why);
        if (wants_png(frame) || video) gl_read_back_buffer(pixels);
        if (video && !video->add_frame(pixels, samples, why)) return fail(why);
        if (!wants_png(frame)) return;
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06ld.png", frame);
        const std::string path = (std::filesystem::path(options.png_directory) / name).string();
        if (!write_png(path, pixels, kBackBufferWidth, kBackBufferHeight, why)) fail("cannot write " + path + ": " + why);
    }
};

}  // namespace

long first_frame_at(double seconds, int fps) {
    if (seconds <= 0.0) return 0;
    auto frame = static_cast<long>(std::ceil(seconds * fps));
    while (frame > 0 && static_cast<double>(frame - 1) / fps >= seconds) --frame;
    while (static_cast<double>(frame) / fps < seconds) ++frame;
    return frame;
}

bool parse_capture_options(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected argument " + name;
            return false;
        }
        const std::string& value = arguments[++i];
        bool understood = false;
        if (name == "--fps") {
            understood = parse_number(value, options.fps) && options.fps > 0 && options.fps <= 1000;
        } else if (name == "--seconds" || name == "--escape-at") {
            double seconds = 0.0;
            understood = parse_number(value, seconds) && std::isfinite(seconds) && seconds >= 0.0 && seconds < 1e6;
            (name == "--seconds" ? options.seconds : options.escape_at) = seconds;
        } else if (name == "--png") {
            options.png_directory = value;
            understood = !value.empty();
        } else if (name == "--wav" || name == "--video") {
            (name == "--wav" ? options.wav_path : options.video_path) = value;
            understood = !value.empty();
        } else if (name == "--from") {
            understood = parse_number(value, options.first_png) && options.first_png >= 0;
        } else if (name == "--to") {
            understood = parse_number(value, options.last_png) && options.last_png >= 0;
        } else {
            error = "unknown option " + name;
            return false;
        }
        if (!understood) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

int capture_main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!parse_capture_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (!options.png_directory.empty()) {
        std::error_code problem;
        std::filesystem::create_directories(options.png_directory, problem);
        if (problem) {
            std::fprintf(stderr, "veltrane-capture: cannot make %s: %s\n", options.png_directory.c_str(),
                         problem.message().c_str());
            return 1;
        }
    }

    std::string ffmpeg;
    if (!options.video_path.empty()) {
        ffmpeg = find_on_path("ffmpeg");
        if (ffmpeg.empty()) {
            std::fprintf(stderr, "veltrane-capture: --video needs ffmpeg, and there is none on the PATH "
                                 "(Debian package ffmpeg)\n");
            return 1;
        }
        // A failing ffmpeg shows up as a failed write, not as a signal.
        std::signal(SIGPIPE, SIG_IGN);
    }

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
        !video.start(ffmpeg, options.video_path, options.fps, kBackBufferWidth, kBackBufferHeight, kMixRate, error)) {
        std::fprintf(stderr, "veltrane-capture: %s\n", error.c_str());
        return 1;
    }

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    CaptureHost host(options.fps, escape_frame, stop_frame);
    host_install(&host);
    d3d8_install_factory(gl_direct3d_factory(host));
    // The music is mixed into the capture, never played on a sound card.
    OfflineAudioSink audio;
    XmpPlayer player(audio);
    player_install(&player);
    FrameWriter writer{options, host, audio, nullptr, nullptr, 0, {}, {}, {}};
    if (!options.wav_path.empty()) writer.wav = &wav;
    if (!options.video_path.empty()) writer.video = &video;
    gl_set_present_hook([&writer] { writer.on_present(); });

    int status = run_to_exit_process(program_entry);
    const auto elapsed = std::chrono::steady_clock::now() - host.first_frame_time();
    gl_set_present_hook(nullptr);
    player_install(nullptr);
    d3d8_install_factory(nullptr);
    host_install(nullptr);

    if (writer.wav && !wav.finish(error) && writer.error.empty()) writer.error = error;
    if (writer.video && !video.finish(error) && writer.error.empty()) writer.error = error;

    if (!writer.error.empty()) {
        std::fprintf(stderr, "veltrane-capture: %s\n", writer.error.c_str());
        if (status == 0) status = 1;
    }
    if (status != 0) std::fprintf(stderr, "veltrane-capture: the show could not run to its end\n");
    const long frames = writer.frames_presented;
    const double milliseconds = std::chrono::duration<double, std::milli>(elapsed).count();
    std::printf("veltrane-capture: %ld frames, %.3f s of show, %.3f ms per frame\n", frames,
                static_cast<double>(frames) / options.fps, frames > 0 ? milliseconds / frames : 0.0);
    return status;
}
