#include "video_encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string reason() { return std::strerror(errno); }

// Starts the program with these arguments; its standard input is stdin_fd,
// or /dev/null when that is -1; its standard error goes to stderr_path when
// one is given. The process id, or -1.
//
// The child gets a process group of its own, so that Ctrl-C on a terminal
// reaches only us: we stop after the current frame and still need ffmpeg to
// finish the video. It starts with the signals we ignore or catch at their
// defaults.
pid_t spawn(const std::vector<std::string>& arguments, int stdin_fd, std::string& error,
            const std::string& stderr_path = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!stderr_path.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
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

// A fresh folder under the system's temporary folder, or "" with the reason.
std::string make_work_folder(std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "veltrane-video-XXXXXX").string();
    if (mkdtemp(pattern.data())) return pattern;
    error = "cannot make a work folder: " + reason();
    return "";
}

std::string first_line_of(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

bool check_video_path(const std::string& path, std::string& error) {
    const fs::path target(path);
    const fs::path folder = target.parent_path();
    std::error_code problem;
    if (!folder.empty() && !fs::is_directory(folder, problem)) {
        error = "cannot write " + path + ": there is no folder " + folder.string();
        return false;
    }
    if (target.extension().empty()) {
        error = "cannot write " + path + ": ffmpeg chooses the video format by the extension, and it has none";
        return false;
    }
    return true;
}

bool check_video_format(const std::string& ffmpeg, const std::string& path, std::string& error) {
    const fs::path target(path);
    std::error_code problem;
    const std::string work_folder = make_work_folder(error);
    if (work_folder.empty()) return false;
    // A tenth of a second of picture and sound, made the way the real video is.
    const std::string sample = (fs::path(work_folder) / ("sample" + target.extension().string())).string();
    const std::string messages = (fs::path(work_folder) / "messages.txt").string();
    const std::vector<std::string> arguments = {
        ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
        "-f", "lavfi", "-i", "color=c=black:s=64x48:r=10:d=0.1",
        "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo",
        "-map", "0:v", "-map", "1:a", "-t", "0.1", "-pix_fmt", "yuv420p", sample,
    };
    const pid_t child = spawn(arguments, -1, error, messages);
    bool written = child >= 0 && wait_for(child, "ffmpeg", error);
    if (child >= 0 && !written) {
        std::string said = first_line_of(messages);
        // Said of the sample: "[NULL @ 0x...] Unable to find ... for '/tmp/.../sample.xyz'".
        if (said.starts_with("[")) said.erase(0, std::min(said.size(), said.find("] ") + 2));
        if (const std::size_t at = said.find(sample); at != std::string::npos) said.replace(at, sample.size(), path);
        error = "ffmpeg cannot write a video named " + target.filename().string() +
                (said.empty() ? " (" + error + ")" : ": " + said);
    }
    fs::remove_all(work_folder, problem);
    return written;
}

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
    work_folder_ = make_work_folder(error);
    if (work_folder_.empty()) return false;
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
