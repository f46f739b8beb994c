#include "video_encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string reason() { return std::strerror(errno); }

// Starts the program with these arguments; its standard input is stdin_fd,
// or /dev/null when that is -1. The process id, or -1.
pid_t spawn(const std::vector<std::string>& arguments, int stdin_fd, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        error = "cannot run " + arguments[0] + ": " + std::strerror(failed);
        return -1;
    }
    return child;
}

bool wait_for(pid_t child, const std::string& what, std::string& error) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) {
            error = "lost " + what + ": " + reason();
            return false;
        }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = what + " failed (" +
            (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                               : "signal " + std::to_string(WTERMSIG(status))) +
            ")";
    return false;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string entries = path;
    std::size_t start = 0;
    while (start <= entries.size()) {
        const std::size_t end = std::min(entries.find(':', start), entries.size());
        const std::string folder = entries.substr(start, end - start);
        const std::string candidate = (fs::path(folder.empty() ? "." : folder) / program).string();
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

VideoEncoder::~VideoEncoder() { abandon(); }

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& path, int fps, int width, int height,
                         int rate, std::string& error) {
    ffmpeg_ = ffmpeg;
    path_ = path;
    rate_ = rate;
    std::string pattern = (fs::temp_directory_path() / "veltrane-video-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a work folder: " + reason();
        return false;
    }
    work_folder_ = pattern;
    // The silent video takes the final file's container, so its stream can be copied.
    silent_video_ = (fs::path(work_folder_) / ("frames" + fs::path(path).extension().string())).string();
    raw_audio_ = (fs::path(work_folder_) / "music.raw").string();
    audio_ = std::fopen(raw_audio_.c_str(), "wb");
    if (!audio_) {
        error = "cannot write " + raw_audio_ + ": " + reason();
        return false;
    }

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = "cannot make a pipe: " + reason();
        return false;
    }
    const std::vector<std::string> arguments = {
        ffmpeg_, "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(fps), "-i", "pipe:0",
        "-pix_fmt", "yuv420p", silent_video_,
    };
    encoder_ = spawn(arguments, ends[0], error);
    ::close(ends[0]);
    if (encoder_ < 0) {
        ::close(ends[1]);
        return false;
    }
    frames_pipe_ = ends[1];
    return true;
}

bool VideoEncoder::add_frame(const std::vector<std::uint8_t>& rgb, const std::vector<std::int16_t>& samples,
                             std::string& error) {
    if (!write_all(frames_pipe_, rgb.data(), rgb.size())) {
        error = "ffmpeg stopped taking frames: " + reason();
        return false;
    }
    // Native byte order is what ffmpeg is told below (s16le on this platform's targets).
    if (std::fwrite(samples.data(), sizeof samples[0], samples.size(), audio_) != samples.size()) {
        error = "cannot write " + raw_audio_ + ": " + reason();
        return false;
    }
    return true;
}

bool VideoEncoder::finish(std::string& error) {
    ::close(frames_pipe_);
    frames_pipe_ = -1;
    const bool audio_written = std::fclose(audio_) == 0;
    audio_ = nullptr;
    const pid_t encoder = encoder_;
    encoder_ = -1;
    bool done = wait_for(encoder, "ffmpeg (frames)", error);
    if (done && !audio_written) {
        error = "cannot write " + raw_audio_ + ": " + reason();
        done = false;
    }
    if (done) {
        const std::vector<std::string> arguments = {
            ffmpeg_, "-hide_banner", "-loglevel", "error", "-y",
            "-i", silent_video_,
            "-f", "s16le", "-ar", std::to_string(rate_), "-ac", "2", "-i", raw_audio_,
            "-map", "0:v", "-map", "1:a", "-c:v", "copy", path_,
        };
        const pid_t muxer = spawn(arguments, -1, error);
        done = muxer >= 0 && wait_for(muxer, "ffmpeg (music)", error);
    }
    abandon();
    return done;
}

void VideoEncoder::abandon() {
    if (frames_pipe_ >= 0) ::close(frames_pipe_);
    frames_pipe_ = -1;
    if (encoder_ >= 0) {
        int status = 0;
        waitpid(encoder_, &status, 0);
        encoder_ = -1;
    }
    if (audio_) std::fclose(audio_);
    audio_ = nullptr;
    if (!work_folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(work_folder_, ignored);
        work_folder_.clear();
    }
}
