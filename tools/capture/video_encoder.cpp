#include "video_encoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "capture_options.h"

namespace {

namespace fs = std::filesystem;

// How far ffmpeg may fall behind before the show waits for it: a few frames,
// and the music of many more (it is read in blocks of its own size, which
// ffmpeg takes only as the frames catch up).
constexpr int kFramesAhead = 3;
constexpr int kMusicSecondsAhead = 10;
constexpr auto kStep = std::chrono::milliseconds(100);

// Where the format wants it, the index goes before the frames, so that the
// video plays while it downloads.
bool moves_index_first(const std::string& path) {
    const std::string extension = lower_extension(path);
    return extension == ".mp4" || extension == ".mov" || extension == ".m4v";
}

// What the video is made of, for the real run and the tenth of a second
// before it alike.
std::vector<std::string> output_arguments(const VideoSettings& settings, const std::string& file) {
    std::vector<std::string> arguments = {"-map", "0:v", "-map", "1:a"};
    if (is_h264_video(settings.path))
        arguments.insert(arguments.end(),
                         {"-c:v", "libx264", "-preset", settings.preset, "-crf", std::to_string(settings.crf)});
    arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p"});
    if (moves_index_first(settings.path)) arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    arguments.push_back(file);
    return arguments;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// ffmpeg's words about the temporary file, said of the user's: its name in
// their place, without the "[NULL @ 0x...] " its messages may start with.
std::string said_of(std::string said, const std::string& temporary, const std::string& path) {
    if (said.starts_with("[") && said.find("] ") != std::string::npos) said.erase(0, said.find("] ") + 2);
    for (std::size_t at = said.find(temporary); at != std::string::npos; at = said.find(temporary, at + path.size()))
        said.replace(at, temporary.size(), path);
    return said;
}

}  // namespace

// Writes what is queued to one of ffmpeg's inputs on a thread of its own,
// then closes it.
class VideoEncoder::Feeder {
public:
    enum class Room { Yes, No, Failed };

    Feeder(ChildProcess& child, ChildProcess::Pipe pipe, std::size_t capacity, ChildWatcher& watcher)
        : child_(child), pipe_(pipe), capacity_(capacity), watcher_(watcher), thread_([this] { run(); }) {}
    ~Feeder() {
        close();
        join();
    }

    // Waits up to step for the queue to have room.
    Room room(std::chrono::milliseconds step) {
        std::unique_lock lock(mutex_);
        const bool changed = changed_.wait_for(lock, step, [this] { return queued_ < capacity_ || !failure_.empty(); });
        return !failure_.empty() ? Room::Failed : changed ? Room::Yes : Room::No;
    }
    // Queues the bytes, room or not.
    void push(std::vector<std::uint8_t> bytes) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_.empty()) return;
            queued_ += bytes.size();
            queue_.push_back(std::move(bytes));
        }
        changed_.notify_all();
    }
    // What is queued is still written; then the input ends.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::string failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    void run() {
        for (;;) {
            const std::vector<std::uint8_t>* bytes = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
                if (queue_.empty()) break;
                bytes = &queue_.front();
            }
            std::string why;
            const bool written = child_.write(pipe_, bytes->data(), bytes->size(), why);
            {
                std::lock_guard lock(mutex_);
                queued_ -= bytes->size();
                queue_.pop_front();
                if (!written) {
                    failure_ = why;
                    queue_.clear();
                    queued_ = 0;
                }
            }
            changed_.notify_all();
            if (!written) break;
            watcher_.sign_of_life();
        }
        child_.close(pipe_);
    }

    ChildProcess& child_;
    ChildProcess::Pipe pipe_;
    std::size_t capacity_;
    ChildWatcher& watcher_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> queue_;  // the front one is being written
    std::size_t queued_ = 0;
    bool closing_ = false;
    std::string failure_;
    std::thread thread_;
};

bool check_video_path(const std::string& path, std::string& error) {
    if (!check_output_name(path, error)) return false;
    if (!lower_extension(path).empty()) return true;
    error = "cannot write " + path + ": ffmpeg chooses the video format by the extension, and it has none";
    return false;
}

bool find_video_tools(VideoSettings& settings, std::string& error) {
#ifdef _WIN32
    constexpr char kWhereTheyComeFrom[] = "(a folder on the PATH must hold ffmpeg.exe and ffprobe.exe)";
#else
    constexpr char kWhereTheyComeFrom[] = "(Debian package ffmpeg)";
#endif
    settings.ffmpeg = find_on_path("ffmpeg");
    settings.ffprobe = find_on_path("ffprobe");
    if (!settings.ffmpeg.empty() && !settings.ffprobe.empty()) return true;
    error = std::string("--video needs ") + (settings.ffmpeg.empty() ? "ffmpeg" : "ffprobe, which checks the video,") +
            " and there is none on the PATH " + kWhereTheyComeFrom;
    return false;
}

std::vector<std::string> encoder_arguments(const VideoSettings& settings, const std::string& music_input,
                                           const std::string& file) {
    const std::vector<std::string> inputs = {
        settings.ffmpeg,
        "-hide_banner",
        "-loglevel",
        "error",
        "-nostats",
        "-progress",
        "pipe:1",
        "-y",
        // Both inputs say what they hold: ffmpeg need not read ahead in one
        // to find out, while the other waits for frames.
        "-probesize",
        "32",
        "-analyzeduration",
        "1",
        "-f",
        "rawvideo",
        "-pix_fmt",
        "rgb24",
        "-video_size",
        std::to_string(settings.width) + "x" + std::to_string(settings.height),
        "-framerate",
        std::to_string(settings.fps),
        "-i",
        "pipe:0",
        "-probesize",
        "32",
        "-analyzeduration",
        "1",
        // Native byte order, which is little-endian on every target.
        "-f",
        "s16le",
        "-ar",
        std::to_string(settings.rate),
        "-ac",
        "2",
        "-i",
        music_input,
    };
    return joined(inputs, output_arguments(settings, file));
}

VideoEncoder::VideoEncoder(ChildWatch watch) : watch_(std::move(watch)) {}

VideoEncoder::~VideoEncoder() { abandon(); }

bool VideoEncoder::open(const VideoSettings& settings, std::string& error) {
    settings_ = settings;
    if (!file_.create(settings.path, false, error, settings.replace) || !file_.close(error)) return false;

    // A stop signal ends these at once: no frame depends on them yet.
    ChildWatch at_once = watch_;
    at_once.after_stop = {};
    const std::vector<std::string> sample_inputs = {
        settings.ffmpeg,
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
        "anullsrc=r=" + std::to_string(settings.rate) + ":cl=stereo",
        "-t",
        "0.1",
    };
    // ffmpeg may end well having written nothing (a full disk, with some
    // formats): the sample must be there.
    std::string ignored, said;
    const bool tried = run_to_end(joined(sample_inputs, output_arguments(settings, file_.name())), at_once, "ffmpeg",
                                  ignored, said, error);
    std::error_code problem;
    if (!tried || fs::file_size(path_of(file_.name()), problem) == 0 || problem) {
        error = "ffmpeg cannot write a video named " + name_of(path_of(settings.path).filename()) + ": " +
                (said.empty() ? (tried ? "it wrote nothing" : error) : said_of(said, file_.name(), settings.path));
        file_.discard();
        return false;
    }

    // What ffmpeg leaves in the file from now on is the video's alone.
    fs::resize_file(path_of(file_.name()), 0, problem);

    if (!encoder_.start(encoder_arguments(settings, encoder_.second_input_name(), file_.name()),
                        {.input = true, .second_input = true, .output = true, .errors = true}, error)) {
        file_.discard();
        return false;
    }
    watcher_ = std::make_unique<ChildWatcher>(encoder_, watch_, "ffmpeg");
    progress_.start(encoder_, ChildProcess::kOutput, [this](const std::string& line) {
        watcher_->sign_of_life();
        if (line.starts_with("frame=")) frames_encoded_ = std::atol(line.c_str() + 6);
    });
    messages_.start(encoder_, ChildProcess::kErrors);
    const std::size_t frame_bytes = static_cast<std::size_t>(settings.width) * settings.height * 3;
    frames_ = std::make_unique<Feeder>(encoder_, ChildProcess::kInput, kFramesAhead * frame_bytes, *watcher_);
    music_ = std::make_unique<Feeder>(encoder_, ChildProcess::kSecondInput,
                                      static_cast<std::size_t>(kMusicSecondsAhead) * settings.rate * 4, *watcher_);
    return true;
}

bool VideoEncoder::wait_for_room(Feeder& feeder, std::string& error) {
    for (;;) {
        const Feeder::Room room = feeder.room(kStep);
        if (room == Feeder::Room::Yes) return true;
        // The capture ends after this frame: it is taken, room or not.
        if (room == Feeder::Room::No && watch_.stop_asked && watch_.stop_asked()) return true;
        if (room == Feeder::Room::Failed || watcher_->wait_step({})) {
            // What ffmpeg said is complete once it has ended.
            std::string ended;
            watcher_->wait(ended);
            messages_.join();
            const std::string said = said_of(messages_.first_line(), file_.name(), settings_.path);
            error = "ffmpeg stopped taking frames: " + (ended.empty() ? feeder.failure() : ended) +
                    (said.empty() ? "" : ": " + said);
            return false;
        }
    }
}

bool VideoEncoder::add_frame(const std::vector<std::uint8_t>& rgb, const std::vector<std::int16_t>& samples,
                             std::string& error) {
    if (!wait_for_room(*frames_, error) || !wait_for_room(*music_, error)) return false;
    frames_->push(rgb);
    std::vector<std::uint8_t> music(samples.size() * sizeof samples[0]);
    std::memcpy(music.data(), samples.data(), music.size());
    music_->push(std::move(music));
    ++frames_taken_;
    return true;
}

bool VideoEncoder::count_frames(long& frames, std::string& error) {
    std::error_code problem;
    const auto size = fs::file_size(path_of(file_.name()), problem);
    if (problem || size == 0) {
        error = "ffmpeg ended without writing " + settings_.path;
        return false;
    }
    std::string output, said;
    const bool counted =
        run_to_end({settings_.ffprobe, "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                    "stream=nb_read_packets", "-of", "default=noprint_wrappers=1:nokey=1", file_.name()},
                   watch_, "ffprobe", output, said, error);
    char* end = nullptr;
    frames = counted ? std::strtol(output.c_str(), &end, 10) : 0;
    if (counted && end != output.c_str()) return true;
    error = "ffprobe cannot read the video ffmpeg wrote, " + settings_.path + ": " +
            (counted ? "it found no picture in it" : said_of(error, file_.name(), settings_.path));
    return false;
}

bool VideoEncoder::finish(bool interrupted, const std::function<void()>& while_waiting, std::string& error) {
    if (!watcher_) return true;
    if (frames_taken_ == 0) {
        // A video of no frame is no video; an older file stays as it was.
        abandon();
        return true;
    }
    // ffmpeg may finish the frames it has after a stop signal that ended the
    // render, not after one that comes now.
    if (!interrupted) watcher_->set_after_stop({});
    frames_->close();
    music_->close();
    while (!watcher_->wait_step(kStep))
        if (while_waiting) while_waiting();
    frames_->join();
    music_->join();
    progress_.join();
    messages_.join();

    interrupted = interrupted || (watch_.stop_asked && watch_.stop_asked());
    const std::string failure = watcher_->failure();
    long frames = 0;
    std::string why;
    const bool counted = !watcher_->ended_it() && count_frames(frames, why);
    if (counted && frames == frames_taken_ && (failure.empty() || interrupted)) {
        watcher_.reset();
        return file_.commit(error);
    }
    if (!failure.empty()) {
        const std::string said = said_of(messages_.first_line(), file_.name(), settings_.path);
        why = failure + (said.empty() ? "" : ": " + said);
    } else if (counted) {
        why = "ffmpeg wrote " + std::to_string(frames) + " of the " + std::to_string(frames_taken_) + " frames into " +
              settings_.path;
    }
    // Interrupted, the frames that made it are worth keeping.
    if (interrupted && counted && frames > 0) {
        error = settings_.path + " holds " + std::to_string(frames) + " of the " + std::to_string(frames_taken_) +
                " frames given to ffmpeg: " + why;
        watcher_.reset();
        std::string not_renamed;
        if (!file_.commit(not_renamed)) error += "; " + not_renamed;
        return false;
    }
    error = why + (interrupted ? "; no video was kept" : "");
    abandon();
    return false;
}

void VideoEncoder::abandon() {
    if (frames_) frames_->close();
    if (music_) music_->close();
    if (encoder_.running()) {
        encoder_.end();
        encoder_.wait_for(std::chrono::hours(1));
    }
    frames_.reset();
    music_.reset();
    progress_.join();
    messages_.join();
    watcher_.reset();
    file_.discard();
}
