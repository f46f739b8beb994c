#include "capture_outputs.h"

#include <filesystem>

#include "frame_files.h"
#include "frame_read_back.h"
#include "music/music.h"
#include "platform/screen_size.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUsageStatus = 2;

#ifdef _WIN32
constexpr char kWhereFfmpegComesFrom[] = "(a folder on the PATH must hold ffmpeg.exe)";
#else
constexpr char kWhereFfmpegComesFrom[] = "(Debian package ffmpeg)";
#endif

// The frame numbers of the frame files already in the folder.
std::set<long> frames_in(const std::string& folder) {
    std::set<long> frames;
    std::error_code problem;
    for (const auto& entry : fs::directory_iterator(folder, problem))
        if (const auto frame = frame_of_file_name(entry.path().filename().string())) frames.insert(*frame);
    return frames;
}

}  // namespace

CaptureOutputs::CaptureOutputs(const CaptureOptions& options, OfflineAudioSink& audio)
    : options_(options), audio_(audio) {}

int CaptureOutputs::open(std::string& error) {
    if (!check_png_range(options_, error)) return kUsageStatus;
    if (!options_.png_directory.empty()) {
        std::error_code problem;
        fs::create_directories(options_.png_directory, problem);
        if (problem) {
            error = "cannot make " + options_.png_directory + ": " + problem.message();
            return 1;
        }
        earlier_frames_ = frames_in(options_.png_directory);
    }
    if (!options_.video_path.empty()) {
        if (!check_video_path(options_.video_path, error)) return 1;
        ffmpeg_ = find_on_path("ffmpeg");
        if (ffmpeg_.empty()) {
            error = std::string("--video needs ffmpeg, and there is none on the PATH ") + kWhereFfmpegComesFrom;
            return 1;
        }
        if (!check_video_format(ffmpeg_, options_.video_path, kMusicMixRate, error)) return 1;
    }

    if (!options_.wav_path.empty() && !wav_.open(options_.wav_path, kMusicMixRate, error)) return 1;
    if (!options_.video_path.empty() &&
        !video_.start(ffmpeg_, options_.video_path, options_.fps, kScreenWidth, kScreenHeight, kMusicMixRate, error))
        return 1;
    if (!options_.png_directory.empty()) pngs_.emplace(kScreenWidth, kScreenHeight);
    return 0;
}

bool CaptureOutputs::wants_png(long frame) const {
    return pngs_ && frame >= options_.first_png && (options_.last_png < 0 || frame <= options_.last_png);
}

bool CaptureOutputs::take_frame(IDirect3DDevice8& device, std::string& error) {
    const long frame = frames_++;
    // The volume this frame set holds for its whole stretch of music.
    const long long first = first_sample_of_frame(frame, kMusicMixRate, options_.fps);
    const long long next = first_sample_of_frame(frame + 1, kMusicMixRate, options_.fps);
    audio_.render(static_cast<int>(next - first), samples_);
    if (!options_.wav_path.empty() && !wav_.write(samples_, error)) return false;
    const bool video = !options_.video_path.empty();
    if ((wants_png(frame) || video) && !read_back_frame(device, pixels_)) {
        error = "frame " + std::to_string(frame) + " could not be read back from the device";
        return false;
    }
    if (video && !video_.add_frame(pixels_, samples_, error)) return false;
    if (!wants_png(frame)) return true;
    if (!pngs_->add(frame_file(options_.png_directory, frame).string(), std::move(pixels_))) {
        error = "a PNG frame could not be written";
        return false;
    }
    ++pngs_written_;
    return true;
}

bool CaptureOutputs::finish(bool interrupted, std::string& error) {
    std::string first_failure, why;
    const auto keep_first = [&](bool done) {
        if (!done && first_failure.empty()) first_failure = why;
    };
    if (pngs_) keep_first(pngs_->finish(why));
    if (!options_.wav_path.empty()) keep_first(wav_.finish(why));
    if (!options_.video_path.empty()) keep_first(video_.finish(why));
    if (pngs_ && pngs_written_ == 0 && first_failure.empty() && !interrupted)
        first_failure = "no frame was written: the show ended after " + std::to_string(frames_) +
                        " frames, before --from " + std::to_string(options_.first_png);
    error = first_failure;
    return first_failure.empty();
}

void CaptureOutputs::report_earlier_frames() const {
    if (earlier_frames_.empty()) return;
    long replaced = 0;
    for (long frame : earlier_frames_)
        if (wants_png(frame) && frame < frames_) ++replaced;
    const long kept = static_cast<long>(earlier_frames_.size()) - replaced;
    std::fprintf(stderr, "veltrane-capture: %s already held %zu frames from another run: %ld replaced, %ld kept%s\n",
                 options_.png_directory.c_str(), earlier_frames_.size(), replaced, kept,
                 kept > 0 ? " (they are not frames of this run)" : "");
}
