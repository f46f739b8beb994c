#include "video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string reason() { return std::strerror(errno); }

// Names are UTF-8 on every platform; Windows would read a plain string in its
// own code page.
fs::path path_of(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string name_of(const fs::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

// The name of a file in the folder: stem, then the extension.
std::string file_in(const std::string& folder, const char* stem, const fs::path& extension = {}) {
    fs::path file = path_of(folder) / stem;
    file += extension;
    return name_of(file);
}

std::string first_line_of(const std::string& path) {
    std::ifstream file(path_of(path));
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

bool check_video_path(const std::string& path, std::string& error) {
    fs::path target;
    try {
        target = path_of(path);
    } catch (const fs::filesystem_error&) {
        error = "cannot write " + path + ": the name is not UTF-8";
        return false;
    }
    const fs::path folder = target.parent_path();
    std::error_code problem;
    if (!folder.empty() && !fs::is_directory(folder, problem)) {
        error = "cannot write " + path + ": there is no folder " + name_of(folder);
        return false;
    }
    if (target.extension().empty()) {
        error = "cannot write " + path + ": ffmpeg chooses the video format by the extension, and it has none";
        return false;
    }
    return true;
}

bool check_video_format(const std::string& ffmpeg, const std::string& path, int rate, std::string& error) {
    const fs::path target = path_of(path);
    std::error_code problem;
    const std::string work_folder = make_work_folder(error);
    if (work_folder.empty()) return false;
    // A tenth of a second of picture and sound, made the way the real video is.
    const std::string sample = file_in(work_folder, "sample", target.extension());
    const std::string messages = file_in(work_folder, "messages.txt");
    const std::vector<std::string> arguments = {
        ffmpeg,
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "color=c=black:s=64x48:r=10:d=0.1",
        "-f",
        "lavfi",
        "-i",
        "anullsrc=r=" + std::to_string(rate) + ":cl=stereo",
        "-map",
        "0:v",
        "-map",
        "1:a",
        "-t",
        "0.1",
        "-pix_fmt",
        "yuv420p",
        sample,
    };
    ChildProcess child;
    const bool started = child.start(arguments, false, messages, error);
    const bool written = started && child.wait("ffmpeg", error);
    if (started && !written) {
        std::string said = first_line_of(messages);
        // Said of the sample: "[NULL @ 0x...] Unable to find ... for '/tmp/.../sample.xyz'".
        if (said.starts_with("[")) said.erase(0, std::min(said.size(), said.find("] ") + 2));
        if (const std::size_t at = said.find(sample); at != std::string::npos) said.replace(at, sample.size(), path);
        error = "ffmpeg cannot write a video named " + name_of(target.filename()) +
                (said.empty() ? " (" + error + ")" : ": " + said);
    }
    fs::remove_all(path_of(work_folder), problem);
    return written;
}

VideoEncoder::~VideoEncoder() { abandon(); }

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& path, int fps, int width, int height, int rate,
                         std::string& error) {
    ffmpeg_ = ffmpeg;
    path_ = path;
    rate_ = rate;
    work_folder_ = make_work_folder(error);
    if (work_folder_.empty()) return false;
    // The silent video takes the final file's container, so its stream can be copied.
    silent_video_ = file_in(work_folder_, "frames", path_of(path).extension());
    raw_audio_ = file_in(work_folder_, "music.raw");
    audio_.open(path_of(raw_audio_), std::ios::binary);
    if (!audio_) {
        error = "cannot write " + raw_audio_ + ": " + reason();
        return false;
    }

    const std::vector<std::string> arguments = {
        ffmpeg_,
        "-hide_banner",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "rawvideo",
        "-pix_fmt",
        "rgb24",
        "-video_size",
        std::to_string(width) + "x" + std::to_string(height),
        "-framerate",
        std::to_string(fps),
        "-i",
        "pipe:0",
        "-pix_fmt",
        "yuv420p",
        silent_video_,
    };
    return encoder_.start(arguments, true, "", error);
}

bool VideoEncoder::add_frame(const std::vector<std::uint8_t>& rgb, const std::vector<std::int16_t>& samples,
                             std::string& error) {
    if (!encoder_.write(rgb.data(), rgb.size(), error)) {
        error = "ffmpeg stopped taking frames: " + error;
        return false;
    }
    // Native byte order is what ffmpeg is told below (s16le on this platform's targets).
    audio_.write(reinterpret_cast<const char*>(samples.data()),
                 static_cast<std::streamsize>(samples.size() * sizeof samples[0]));
    if (!audio_) {
        error = "cannot write " + raw_audio_ + ": " + reason();
        return false;
    }
    return true;
}

bool VideoEncoder::finish(std::string& error) {
    encoder_.close_input();
    audio_.close();
    const bool audio_written = !audio_.fail();
    const std::string audio_problem = audio_written ? "" : reason();
    bool done = encoder_.wait("ffmpeg (frames)", error);
    if (done && !audio_written) {
        error = "cannot write " + raw_audio_ + ": " + audio_problem;
        done = false;
    }
    if (done) {
        const std::vector<std::string> arguments = {
            ffmpeg_,
            "-hide_banner",
            "-loglevel",
            "error",
            "-y",
            "-i",
            silent_video_,
            "-f",
            "s16le",
            "-ar",
            std::to_string(rate_),
            "-ac",
            "2",
            "-i",
            raw_audio_,
            "-map",
            "0:v",
            "-map",
            "1:a",
            "-c:v",
            "copy",
            path_,
        };
        ChildProcess muxer;
        done = muxer.start(arguments, false, "", error) && muxer.wait("ffmpeg (music)", error);
    }
    abandon();
    return done;
}

void VideoEncoder::abandon() {
    // ffmpeg is done with the work folder before it goes; how it ended no
    // longer matters.
    std::string abandoned;
    encoder_.wait("", abandoned);
    if (audio_.is_open()) audio_.close();
    if (!work_folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(path_of(work_folder_), ignored);
        work_folder_.clear();
    }
}
