/*
 * Turns the command line into CaptureOptions and works out from them, before anything is rendered,
 * at which frames the run stops or presses Escape. Parsing goes word by word: flags are set
 * directly, while options with a value are looked up in one table that also supplies the wording
 * of their errors. Times are kept in seconds and become frame numbers only through first_frame_at,
 * so the stop, the Escape press and the planned length all follow the same rounding.
 */
#include "capture_options.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/shell.h"
#include "parse_number.h"

const char kCaptureUsage[] =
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

namespace {

constexpr double kDefaultSeconds = 30.0;

bool parse_seconds(const std::string& text, double& seconds) {
    return parse_number(text, seconds) && std::isfinite(seconds) && seconds >= 0.0 && seconds < 1e6;
}

// What each option with a value accepts, said the way its error says it.
struct ValueOption {
    const char* name;
    const char* accepts;
};

// A name listed here also needs its own branch in store_value, where a name that is not tested for
// ends up as the video path.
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

// Numbers may be stored before their range is checked, so after false the options are not fit for
// use. An option given twice keeps its last value.
bool store_value(const std::string& name, const std::string& value, CaptureOptions& options) {
    if (name == "--fps") return parse_number(value, options.fps) && options.fps >= 1 && options.fps <= 1000;
    if (name == "--seconds" || name == "--escape-at") {
        // Parsed into a local, so that a refused time leaves the optional unset.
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

// Without --escape-at the capture needs an end of its own.
double seconds_to_stop(const CaptureOptions& options) {
    // An explicit --seconds wins. Otherwise -1 says that Escape will end the show, and with
    // neither option the default applies, which at 60 fps stops before frame 1800.
    return options.seconds.value_or(options.escape_at ? -1.0 : kDefaultSeconds);
}

}  // namespace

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
        // The next word is the value whatever it looks like, even if it begins with a dash.
        // Advancing i keeps it from being read as an option too.
        const std::string& value = arguments[++i];
        if (!store_value(name, value, options)) {
            error = name + " takes " + option->accepts + ", not \"" + value + "\"";
            return false;
        }
    }
    return true;
}

long first_frame_at(double seconds, int fps) {
    if (seconds <= 0.0) return 0;
    // The product can round across a whole number, so ceil gives only a first guess, and the loops
    // settle it with the division that defines the result. For 0.07 s at 100 fps the product comes
    // out just above 7 and ceil says 8; as 7 / 100 already reaches 0.07, the first loop steps back
    // to 7.
    auto frame = static_cast<long>(std::ceil(seconds * fps));
    while (frame > 0 && static_cast<double>(frame - 1) / fps >= seconds) --frame;
    while (static_cast<double>(frame) / fps < seconds) ++frame;
    return frame;
}

long stop_frame(const CaptureOptions& options) {
    const double seconds = seconds_to_stop(options);
    return seconds >= 0.0 ? first_frame_at(seconds, options.fps) : -1;
}

long escape_frame(const CaptureOptions& options) {
    return options.escape_at ? first_frame_at(*options.escape_at, options.fps) : -1;
}

long planned_frames(const CaptureOptions& options) {
    const long stop = stop_frame(options);
    // The huge value never gets out: stop is negative only when escape_at is set, and then the
    // minimum below replaces it.
    long frames = stop >= 0 ? stop : std::numeric_limits<long>::max();
    if (options.escape_at) {
        // The frame in which the fade timer passes zero is still presented.
        const long closing = first_frame_at(kFadeSeconds, options.fps) + 1;
        // With both options the earlier end counts: --seconds 10 --escape-at 5 at 60 fps gives the
        // smaller of 600 and 300 plus the closing frames.
        frames = std::min(frames, escape_frame(options) + closing);
    }
    return frames;
}

bool check_png_range(const CaptureOptions& options, std::string& error) {
    if (options.png_directory.empty()) return true;
    // A negative last_png means no upper limit, so there is nothing to compare with.
    if (options.last_png >= 0 && options.first_png > options.last_png) {
        error = "--from " + std::to_string(options.first_png) + " is after --to " + std::to_string(options.last_png) +
                ": no frame would be written";
        return false;
    }
    // The end of the closing sequence may fall a frame later than planned.
    const long last = planned_frames(options) - 1 + (options.escape_at ? 1 : 0);
    // Frames count from 0, so --seconds 1 at 60 fps ends with frame 59 and --from 60 is refused.
    // With --seconds 0 last is -1, and even the default first frame is refused.
    if (options.first_png > last) {
        error = "--from " + std::to_string(options.first_png) + " is past the end of the capture (its last frame is " +
                std::to_string(last) + "): no frame would be written";
        return false;
    }
    return true;
}
