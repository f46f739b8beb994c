// SPDX-License-Identifier: Zlib
#include "cli/capture_options.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/shell.h"
#include "core/capture_script.h"
#include "encoders/video_formats.h"
#include "parse_number.h"
#include "platform/frame_scale.h"

// Turns the command line into a CaptureOptions and works out from it the frames at which the run
// stops or presses Escape, and how many it will show. Parsing takes the arguments one by one and
// range-checks each value alone; check_capture_options then judges the combinations and counts on
// those ranges, since fps is a divisor in first_frame_at. Times in seconds become frame numbers
// only in first_frame_at, so the check and the run agree on them. Frames count from 0, and -1
// stands for a frame that was not asked for.
const char kCaptureUsage[] =
    "usage: veltrane-capture [options]\n"
    "Renders the show offline at a fixed frame rate: PNG frames, a WAV of the music,\n"
    "a video. It needs --png, --wav or --video, or --no-output.\n"
    "\n"
    "  --fps N          frames per second of show time, 1 to 1000 (default 60)\n"
    "  --seconds S      stop after the frames of S seconds, 0 <= S < 1000000\n"
    "                   (default 30 without --escape-at)\n"
    "  --escape-at S    press Escape at S seconds, 0 <= S < 1000000; the capture\n"
    "                   ends with the show, ten seconds later\n"
    "  --size WxH       the frames' width and height, each from 2 to 4096 (default\n"
    "                   1024x768): the show is drawn at that size, sharp, where\n"
    "                   it is 4:3, or else as the largest 4:3 frame that fits,\n"
    "                   centred between black bars (1920x1080: 1440x1080 in the\n"
    "                   middle); a video needs even sides\n"
    "  --png DIR        write frames as DIR/frame_NNNNNN.png (RGB)\n"
    "  --wav FILE       write the music as 44,100 Hz 16-bit stereo WAV\n"
    "  --video FILE     encode frames and music into a video; FILE's extension\n"
    "                   picks the format (.mp4, .mov, .m4v, .mkv: H.264 and AAC)\n"
    "  --from F         every output starts at frame F, F >= 0 (default 0)\n"
    "  --to F           every output ends with frame F, inclusive, and so does the\n"
    "                   capture, F >= 0 (default: the last frame)\n"
    "  -y, --overwrite  replace an existing --wav or --video file (otherwise refused);\n"
    "                   only a regular file is ever replaced\n"
    "  --preset NAME    the H.264 encoder's speed, for .mp4, .mov, .m4v and .mkv:\n"
    "                   ultrafast, superfast, veryfast, faster, fast, medium, slow,\n"
    "                   slower or veryslow (default superfast)\n"
    "  --crf N          the H.264 encoder's quality, 0 (lossless) to 51: lower is\n"
    "                   better and larger (default 23)\n"
    "  --no-output      render without writing anything, to time the capture\n"
    "  --quiet          no progress on stderr\n"
    "  -h, --help       this text\n"
    "  --version        the version and the licence\n"
    "\n"
    "A file appears under its name only when it is finished: it is written under a\n"
    "temporary name beside it, then renamed. A name taken meanwhile is replaced\n"
    "only with -y; otherwise the finished file keeps another name, which is said.\n"
#ifdef _WIN32
    "Ctrl+C or Ctrl+Break, closing the console, the end of the session (logoff,\n"
    "shutdown) and closing the capture's window (taskkill) stop it after the\n"
    "current frame; the files then hold every frame rendered so far, and the exit\n"
    "status is 130. The show draws through Direct3D 8 in a full-screen window of\n"
    "its own while the capture runs.\n"
#else
    "SIGINT, SIGTERM or SIGHUP stop the capture after the current frame; the files\n"
    "then hold every frame rendered so far, and the exit status is 128 + the signal.\n"
#endif
    "Otherwise the exit status is 0 when the capture is done, 2 for options that\n"
    "cannot work (refused before the first frame) and 1 for any other failure.\n";

namespace {

// Applies only when neither --seconds nor --escape-at is given: 1800 frames at 60 fps. A --to
// beyond that does not lengthen the run, as stop_frame only ever lowers a stop that is already
// set.
constexpr double kDefaultSeconds = 30.0;

// The upper bound also keeps frame numbers small: a million seconds at 1000 fps is 1,000,000,000
// frames, which still fits a 32-bit long.
bool parse_seconds(const std::string& text, double& seconds) {
    return parse_number(text, seconds) && std::isfinite(seconds) && seconds >= 0.0 && seconds < 1e6;
}

// What each option with a value accepts, said the way its error says it.
struct ValueOption {
    const char* name;
    // Completes two messages, "--fps needs a value: ..." and "--fps takes ..., not ...", so the
    // wording has to read well after both.
    const char* accepts;
};

// Each name here needs its own branch in store_value, whose last case takes any other name for
// --video and would store the value as the video's path.
constexpr ValueOption kValueOptions[] = {
    {"--fps", "a whole number from 1 to 1000"},
    {"--size", "a width and a height, WxH, each from 2 to 4096"},
    {"--seconds", "seconds from 0 up to (not including) 1000000"},
    {"--escape-at", "seconds from 0 up to (not including) 1000000"},
    {"--png", "a folder"},
    {"--from", "a frame number, 0 or more"},
    {"--to", "a frame number, 0 or more"},
    {"--wav", "a file name"},
    {"--video", "a file name"},
    {"--preset", "one of ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow"},
    {"--crf", "a whole number from 0 to 51"},
};

const ValueOption* value_option(const std::string& name) {
    for (const ValueOption& option : kValueOptions)
        if (name == option.name) return &option;
    // Null means the name takes no value here. Names match whole, so "--fps=60" ends up as an
    // unknown option.
    return nullptr;
}

// "WxH", each side a whole number from 2 to the largest a frame is drawn at.
bool parse_size(const std::string& text, CaptureSize& size) {
    // The first 'x' divides the text: in "1920x1080" it is at 4, so the sides are characters 0 to
    // 3 and everything from 5 on. With nothing after the 'x', the second substr starts exactly at
    // the end, which is allowed and gives an empty view.
    const std::size_t times = text.find('x');
    if (times == std::string::npos) return false;
    const auto side = [](std::string_view digits, int& value) {
        return parse_number(digits, value) && value >= 2 && value <= kLargestFrameSide;
    };
    const std::string_view whole(text);
    return side(whole.substr(0, times), size.width) && side(whole.substr(times + 1), size.height);
}

// The name must come from kValueOptions. Several branches write into options before checking the
// range, so after a false return the options are not to be used.
bool store_value(const std::string& name, const std::string& value, CaptureOptions& options) {
    if (name == "--fps") return parse_number(value, options.fps) && options.fps >= 1 && options.fps <= 1000;
    if (name == "--size") return parse_size(value, options.size);
    if (name == "--seconds" || name == "--escape-at") {
        double seconds = 0.0;
        if (!parse_seconds(value, seconds)) return false;
        (name == "--seconds" ? options.seconds : options.escape_at) = seconds;
        return true;
    }
    if (name == "--from") return parse_number(value, options.first_frame) && options.first_frame >= 0;
    if (name == "--to") return parse_number(value, options.last_frame) && options.last_frame >= 0;
    if (name == "--crf") {
        // Parsed into a local first, so that options.crf is set only by a valid value; whether it
        // is set at all is what check_capture_options asks.
        int crf = 0;
        if (!parse_number(value, crf) || crf < 0 || crf > 51) return false;
        options.crf = crf;
        return true;
    }
    if (name == "--preset") {
        options.preset = value;
        return std::find(std::begin(kH264Presets), std::end(kH264Presets), value) != std::end(kH264Presets);
    }
    std::string& path = name == "--png"   ? options.png_directory
                        : name == "--wav" ? options.wav_path
                                          : options.video_path;
    path = value;
#ifdef _WIN32
    // Windows takes either separator; the one it writes itself is used
    // throughout, so that every name said has one.
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    // An empty path stands for an output nobody asked for, so accepting one would silently drop
    // the output instead of reporting the mistake.
    return !value.empty();
}

// Returns false, changing nothing, for a name that is not a flag; the parser then looks it up
// among the options that take a value.
bool store_flag(const std::string& name, CaptureOptions& options) {
    bool* flag = name == "--quiet"                       ? &options.quiet
                 : name == "--version"                   ? &options.version
                 : name == "--help" || name == "-h"      ? &options.help
                 : name == "--no-output"                 ? &options.no_output
                 : name == "--overwrite" || name == "-y" ? &options.overwrite
                                                         : nullptr;
    if (flag) *flag = true;
    return flag != nullptr;
}

// Without --escape-at the capture needs an end of its own.
double seconds_to_stop(const CaptureOptions& options) {
    // --seconds wins even beside --escape-at. With --escape-at alone the result is -1, no stop by
    // time, and the closing sequence ends the show.
    return options.seconds.value_or(options.escape_at ? -1.0 : kDefaultSeconds);
}

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

bool writes_anything(const CaptureOptions& options) {
    return !options.png_directory.empty() || !options.wav_path.empty() || !options.video_path.empty();
}

}  // namespace

// Stops at the first argument it cannot use. An option given twice keeps its last value: "--fps 30
// --fps 60" runs at 60.
bool parse_capture_options(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (store_flag(name, options)) continue;
        const ValueOption* option = value_option(name);
        if (!option) {
            error = name.starts_with("-") ? "unknown option " + name : "unexpected argument " + name;
            return false;
        }
        // Has to come before the ++i below, which would otherwise read past the last argument.
        if (i + 1 >= arguments.size()) {
            error = name + " needs a value: " + option->accepts;
            return false;
        }
        // The next argument is taken as the value whatever it looks like, and the loop then skips
        // it: "--wav --quiet" names a file "--quiet" and does not set the flag.
        const std::string& value = arguments[++i];
        if (!store_value(name, value, options)) {
            error = name + " takes " + option->accepts + ", not \"" + value + "\"";
            return false;
        }
    }
    return true;
}

bool check_capture_options(const CaptureOptions& options, std::string& error) {
    // Settled first, because the checks further down concern files: with --no-output alone, the
    // encoder settings and the frame range are not examined, and stop_frame ignores --to as well.
    if (options.no_output) {
        if (!writes_anything(options)) return true;
        error = "--no-output writes nothing, yet --png, --wav or --video asks for a file";
        return false;
    }
    if (!writes_anything(options)) {
        error =
            "nothing to write: give --png DIR, --wav FILE or --video FILE (or --no-output to render without "
            "writing, for timing)";
        return false;
    }
    // Videos keep their colour at half the size each way.
    if (!options.video_path.empty() && (options.size.width % 2 != 0 || options.size.height % 2 != 0)) {
        error = "--size " + size_text(options.size.width, options.size.height) +
                ": a video's width and height must be even";
        return false;
    }
    if ((options.crf || options.preset) && !is_h264_video(options.video_path)) {
        error = options.video_path.empty() ? "--preset and --crf set the video's encoder, and there is no --video"
                                           : "--preset and --crf set the H.264 encoder, which " + options.video_path +
                                                 " would not use (.mp4, .mov, .m4v and .mkv videos do)";
        return false;
    }
    // Both ends are inclusive, so equal values are fine and write one frame. A negative last_frame
    // means --to was not given.
    if (options.last_frame >= 0 && options.first_frame > options.last_frame) {
        error = "--from " + std::to_string(options.first_frame) + " is after --to " +
                std::to_string(options.last_frame) + ": no frame would be written";
        return false;
    }
    const long frames = planned_frames(options);
    // Tested before --from, since 0 >= 0 would also be caught there and the message would name -1
    // as the last frame.
    if (frames == 0) {
        error = "the capture ends before its first frame (--seconds 0): no frame would be written";
        return false;
    }
    // A count compared with an index: 1800 frames are numbered 0 to 1799, so --from 1799 writes
    // one frame and --from 1800 is refused.
    if (options.first_frame >= frames) {
        error = "--from " + std::to_string(options.first_frame) +
                " is past the end of the capture (its last frame is " + std::to_string(frames - 1) +
                "): no frame would be written";
        return false;
    }
    return true;
}

long first_frame_at(double seconds, int fps) {
    if (seconds <= 0.0) return 0;
    // The product can round to the wrong side of a whole number, so the estimate is corrected
    // against frame / fps itself. 0.07 s at 100 fps multiplies to slightly over 7 and rounds up to
    // 8; as 7 / 100 already reaches 0.07, the first loop steps back to 7. A time between frames
    // goes to the later one: 0.5 s at 25 fps is 12.5, so frame 13.
    auto frame = static_cast<long>(std::ceil(seconds * fps));
    while (frame > 0 && static_cast<double>(frame - 1) / fps >= seconds) --frame;
    while (static_cast<double>(frame) / fps < seconds) ++frame;
    return frame;
}

long stop_frame(const CaptureOptions& options) {
    const double seconds = seconds_to_stop(options);
    // The negative value must not go through first_frame_at, which would make it frame 0 and stop
    // the show at once. The stop is the first frame not shown, hence the + 1 below: --seconds 10
    // at 60 fps gives 600, and --to 99 lowers it to 100.
    long stop = seconds >= 0.0 ? first_frame_at(seconds, options.fps) : -1;
    // Nothing after the last frame written would be used.
    if (options.last_frame >= 0 && !options.no_output && (stop < 0 || options.last_frame + 1 < stop))
        stop = options.last_frame + 1;
    return stop;
}

long escape_frame(const CaptureOptions& options) {
    // The optional tells --escape-at 0, which presses Escape before frame 0, from no Escape at
    // all.
    return options.escape_at ? first_frame_at(*options.escape_at, options.fps) : -1;
}

long planned_frames(const CaptureOptions& options) {
    const long stop = stop_frame(options);
    // The maximum stands for no stop frame. That happens only with --escape-at, so the block below
    // replaces it with a real count.
    long frames = stop >= 0 ? stop : std::numeric_limits<long>::max();
    if (options.escape_at) {
        // An Escape at or after the stop leaves the count alone: at 60 fps, --seconds 5
        // --escape-at 10 stays at 300 frames. An earlier one adds the closing sequence, still cut
        // short by the stop frame if that comes first.
        const long escape = escape_frame(options);
        if (escape < frames)
            frames = std::min(frames,
                              escape + closing_sequence_frames(kCountsPerFrame, kCountsPerFrame * options.fps, escape));
    }
    return frames;
}
