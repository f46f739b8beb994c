/*
 * Sends each presented frame's music and pixels to the WAV, the video and the PNG files that were
 * asked for. open checks and prepares them all, take_frame is then called once per frame, and
 * finish completes whatever was begun. The WAV gets its samples at once, but pixels run one frame
 * behind: take_frame starts a read-back, and the next take_frame, or finish, collects it through
 * write_read_back_frame. An output that was not asked for stays an empty optional, which the later
 * steps test.
 */
#include "capture_outputs.h"

#include <filesystem>
#include <utility>

#include "frame_files.h"
#include "frame_read_back.h"
#include "music/music.h"
#include "output_file.h"
#include "platform/screen_size.h"
#include "png_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUsageStatus = 2;

// The frame numbers of the frame files already in the folder.
std::set<long> frames_in(const fs::path& folder) {
    std::set<long> frames;
    std::error_code problem;
    // A folder that cannot be listed gives an empty set here, not an exception.
    for (const auto& entry : fs::directory_iterator(folder, problem))
        if (const auto frame = frame_of_file_name(name_of(entry.path().filename()))) frames.insert(*frame);
    return frames;
}

// The PNG folder, made where it is missing, and proven writable by a file
// written (and taken back) in it.
bool prepare_png_folder(const std::string& folder, long first_frame, std::string& error) {
    try {
        std::error_code problem;
        fs::create_directories(path_of(folder), problem);
        // The error code is tested and not the return value, because create_directories also
        // returns false for a folder that already exists.
        if (problem) {
            error = "cannot make " + folder + ": " + problem.message();
            return false;
        }
        PendingFile proof;
        return proof.create(name_of(frame_file(path_of(folder), first_frame)), true, error);
    } catch (const fs::filesystem_error&) {
        error = "cannot write into " + folder + ": the name is not UTF-8";
        return false;
    }
}

}  // namespace

std::string count_of(long count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

CaptureOutputs::CaptureOutputs(const CaptureOptions& options, OfflineAudioSink& audio, std::function<bool()> stop_asked)
    : options_(options), audio_(audio), stop_asked_(std::move(stop_asked)) {}

// Everything that can be known without writing, options first.
int CaptureOutputs::check(std::string& error) {
    if (!check_capture_options(options_, error)) return kUsageStatus;
    const std::string& wav = options_.wav_path;
    const std::string& video = options_.video_path;
    if (!wav.empty() && !check_output_name(wav, error)) return 1;
    if (!video.empty() && !check_video_path(video, error)) return 1;
    if (!options_.overwrite) {
        if (!wav.empty() && !check_not_there(wav, error)) return kUsageStatus;
        if (!video.empty() && !check_not_there(video, error)) return kUsageStatus;
    }
    return 0;
}

int CaptureOutputs::open(std::string& error) {
    if (const int status = check(error)) return status;
    if (!options_.png_directory.empty()) {
        if (!prepare_png_folder(options_.png_directory, options_.first_frame, error)) return 1;
        // Listed before this run writes its first frame, or its own files would be counted as
        // another run's.
        earlier_frames_ = frames_in(path_of(options_.png_directory));
    }
    if (!options_.wav_path.empty() && !wav_.emplace().open(options_.wav_path, kMusicMixRate, error)) return 1;
    if (!options_.video_path.empty()) {
        video_settings_.path = options_.video_path;
        video_settings_.fps = options_.fps;
        video_settings_.width = kScreenWidth;
        video_settings_.height = kScreenHeight;
        video_settings_.rate = kMusicMixRate;
        video_settings_.preset = options_.preset.value_or(kDefaultPreset);
        video_settings_.crf = options_.crf.value_or(kDefaultCrf);
        if (!video_.emplace(stop_asked_).open(video_settings_, error)) return 1;
    }
    if (!options_.png_directory.empty()) {
        // Comes last, so that a run refused by one of the steps above never sets up the pool.
        const int threads = WorkerQueue::threads_per_core();
        pngs_.emplace(threads, 2 * static_cast<std::size_t>(threads));
    }
    return 0;
}

bool CaptureOutputs::wants(long frame) const {
    // Both ends are included, and a negative last_frame means no upper limit: 10 to 12 takes three
    // frames.
    return frame >= options_.first_frame && (options_.last_frame < 0 || frame <= options_.last_frame);
}

bool CaptureOutputs::take_frame(IDirect3DDevice8& device, std::string& error) {
    // Counts every frame presented, wanted or not, so the number stays in step with the show.
    const long frame = frames_++;
    // The volume this frame set holds for its whole stretch of music.
    const long long first = first_sample_of_frame(frame, kMusicMixRate, options_.fps);
    const long long next = first_sample_of_frame(frame + 1, kMusicMixRate, options_.fps);
    // Rendered even for frames nobody wants, since the mixer has to move on with the show. Each
    // stretch ends where the next begins: at rate 44100 and 60 fps that is 735 samples per channel
    // each time.
    audio_.render(static_cast<int>(next - first), samples_);
    // A frame's pixels are written when the next frame is taken (or at the
    // end): reading them back overlaps the drawing of that next frame.
    if (!write_read_back_frame(error)) return false;
    // Tested only after the earlier frame was written, because that one may have been the last one
    // wanted.
    if (!wants(frame)) return true;
    ++frames_written_;
    if (wav_ && !wav_->write(samples_, error)) return false;
    if (!pngs_ && !video_) return true;
    if (!start_frame_read_back(device)) {
        error = "frame " + std::to_string(frame) + " could not be read back from the device";
        return false;
    }
    read_back_frame_ = frame;
    // A copy is needed: the next take_frame renders over samples_ before this frame reaches the
    // video.
    read_back_samples_ = samples_;
    return true;
}

bool CaptureOutputs::write_read_back_frame(std::string& error) {
    if (read_back_frame_ < 0) return true;
    // Cleared before anything can fail, so that finish does not try a failed frame a second time.
    const long frame = std::exchange(read_back_frame_, -1);
    const std::shared_ptr<FrameImage> image = frame_images_.take();
    if (!finish_frame_read_back(*image)) {
        error = "frame " + std::to_string(frame) + " could not be read back from the device";
        return false;
    }
    if (video_ && !video_->add_frame(image, read_back_samples_, error)) return false;
    if (!pngs_) return true;
    // The job holds its own path and a share of the image, so both stay valid after this method
    // returns, however long the job waits.
    return pngs_->add(
        [image, path = name_of(frame_file(path_of(options_.png_directory), frame))](std::string& why) {
            return write_png(path, *image, why);
        },
        error);
}

bool CaptureOutputs::finish(bool keep, bool interrupted, const std::function<void()>& while_waiting,
                            std::string& error) {
    std::string first_failure, why;
    // Only the first failure is kept, and no failure stops the steps below, so each output still
    // gets its ending. The argument is evaluated before the call, so why is already filled when it
    // is read.
    const auto keep_first = [&](bool done) {
        if (!done && first_failure.empty()) first_failure = why;
    };
    // Must precede the other steps, as it may still hand the last frame to the video and the PNG
    // pool.
    keep_first(write_read_back_frame(why));
    if (pngs_) keep_first(pngs_->finish(why));
    // A file of no frame is not worth an older one's place.
    const bool named = keep && frames_written_ > 0;
    if (wav_) keep_first(wav_->finish(named, why));
    if (video_) {
        if (named)
            keep_first(video_->finish(interrupted, while_waiting, why));
        else
            video_.reset();
    }
    // Reported only when nothing else explains the lack of files: with --from 100 and a show that
    // ended after 80 frames, no step has failed, yet nothing was written.
    if (keep && frames_written_ == 0 && first_failure.empty() && !interrupted && !options_.no_output)
        first_failure = "no frame was written: the show ended after " + count_of(frames_, "frame") +
                        ", before --from " + std::to_string(options_.first_frame);
    error = first_failure;
    return first_failure.empty();
}

void CaptureOutputs::report_earlier_frames() const {
    if (earlier_frames_.empty()) return;
    long replaced = 0;
    // Worked out from the frame numbers, so it is only right once the run is over. If frames 0 to
    // 99 were there and this run took 60 from frame 0 on, 60 count as replaced and 40 as kept.
    for (long frame : earlier_frames_)
        if (wants(frame) && frame < frames_) ++replaced;
    const long kept = static_cast<long>(earlier_frames_.size()) - replaced;
    std::fprintf(
        stderr, "veltrane-capture: %s already held %s from another run: %ld replaced, %ld kept%s\n",
        options_.png_directory.c_str(), count_of(static_cast<long>(earlier_frames_.size()), "frame").c_str(), replaced,
        kept, kept > 0 ? (kept == 1 ? " (it is not a frame of this run)" : " (they are not frames of this run)") : "");
}
