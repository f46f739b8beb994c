// SPDX-License-Identifier: Zlib
#include "encoders/capture_outputs.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "encoders/output_file.h"
#include "frame_files.h"
#include "music/music.h"

namespace {

namespace fs = std::filesystem;

// The lanes' room: enough PNGs waiting to keep every thread busy, and a
// second or so of music.
constexpr std::size_t kPngsPerThread = 2;
constexpr std::size_t kMusicWaiting = 64;

// Where a name leads: its folders resolved (".", "..", symbolic links) and,
// for a folder (whole), the name itself too; "" for a name that is not UTF-8.
fs::path place_of(const std::string& name, bool whole) {
    try {
        fs::path path = fs::absolute(path_of(name));
        if (!path.has_filename()) path = path.parent_path();
        std::error_code problem;
        const fs::path resolved = whole ? fs::weakly_canonical(path, problem)
                                        : fs::weakly_canonical(path.parent_path(), problem) / path.filename();
        return problem ? path : resolved;
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

// Whether two places are one, compared as the system compares names.
bool same_place(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
#else
    return a == b;
#endif
}

// What the options name as the PNG folder, when something is there that
// frames cannot go into.
bool check_png_folder(const std::string& folder, std::string& error) {
    const fs::path path = path_of(folder);
    std::error_code problem;
    const std::string there = what_is_at(path);
    if (fs::is_symlink(fs::symlink_status(path, problem)) && !fs::exists(path, problem)) {
        error = "cannot make " + folder + ": it is a symbolic link to " + name_of(fs::read_symlink(path, problem)) +
                ", which does not exist";
        return false;
    }
    if (!there.empty() && !fs::is_directory(path, problem)) {
        error = "cannot write frames into " + folder + ": it is " + there + ", not a folder";
        return false;
    }
    return true;
}

// The PNG folder, made where it is missing, and proven writable by a file
// written (and taken back) in it.
bool prepare_png_folder(const std::string& folder, long first_frame, std::string& error) {
    try {
        std::error_code problem;
        fs::create_directories(path_of(folder), problem);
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

// The frame numbers of the frame files already in the folder; false, with
// the reason, when one of those the run writes (first to last) could not be
// replaced.
bool look_at_earlier_frames(const fs::path& folder, long first, long last, std::set<long>& frames, std::string& error) {
    std::error_code problem;
    for (const auto& entry : fs::directory_iterator(folder, problem)) {
        const auto frame = frame_of_file_name(name_of(entry.path().filename()));
        if (!frame) continue;
        if (*frame >= first && *frame <= last && !check_replaceable(entry.path(), error)) return false;
        std::error_code ignored;
        if (!entry.is_directory(ignored)) frames.insert(*frame);
    }
    return true;
}

}  // namespace

CaptureOutputs::CaptureOutputs(OfflineAudioSink& audio, std::function<bool()> stop_asked)
    : audio_(audio), stop_asked_(std::move(stop_asked)) {}

long CaptureOutputs::last_frame_written() const {
    const long last = settings_.planned_frames - 1;
    return settings_.last_frame >= 0 ? std::min(settings_.last_frame, last) : last;
}

// Everything that can be known without writing.
Opening CaptureOutputs::check(std::string& error) {
    const std::string& png = settings_.png_folder;
    if (!png.empty() && !check_png_folder(png, error)) return Opening::Failed;
    for (const std::string* file : {&settings_.wav_path, &settings_.video_path})
        if (!file->empty() &&
            !(file == &settings_.video_path ? check_video_path(*file, error) : check_output_name(*file, error)))
            return Opening::Failed;
    if (!check_names_apart(error)) return Opening::Conflicting;
    for (const std::string* file : {&settings_.wav_path, &settings_.video_path}) {
        if (file->empty()) continue;
        // A file there is replaced only with -y, and nothing else ever.
        if (is_file_at(path_of(*file)) && !settings_.overwrite && !check_not_there(*file, error))
            return Opening::Conflicting;
        if (!check_replaceable(path_of(*file), error)) return Opening::Failed;
    }
    return Opening::Opened;
}

bool CaptureOutputs::check_names_apart(std::string& error) const {
    struct Output {
        const char* option;
        const std::string& name;
        fs::path place;
    };
    std::vector<Output> outputs;
    if (!settings_.png_folder.empty())
        outputs.push_back({"--png", settings_.png_folder, place_of(settings_.png_folder, true)});
    if (!settings_.wav_path.empty())
        outputs.push_back({"--wav", settings_.wav_path, place_of(settings_.wav_path, false)});
    if (!settings_.video_path.empty())
        outputs.push_back({"--video", settings_.video_path, place_of(settings_.video_path, false)});
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const Output &one = outputs[i], &other = outputs[j];
            if (one.place.empty() || other.place.empty()) continue;
            const std::string both =
                std::string(one.option) + " " + one.name + " and " + other.option + " " + other.name;
            if (same_place(one.place, other.place)) {
                error = both + " name the same file: each output needs a name of its own";
                return false;
            }
            // A file of the PNG folder that one of its frames would replace.
            const auto frame = frame_of_file_name(name_of(other.place.filename()));
            if (&one.name == &settings_.png_folder && same_place(one.place, other.place.parent_path()) && frame &&
                wants(*frame) && *frame <= last_frame_written()) {
                error = both + " name the same file: it is one of the frames";
                return false;
            }
        }
    }
    return true;
}

Opening CaptureOutputs::open(const OutputSettings& settings, std::string& error) {
    settings_ = settings;
    if (const Opening checked = check(error); checked != Opening::Opened) return checked;
    const Replace replace = settings_.overwrite ? Replace::RegularFile : Replace::Never;
    const std::string& png = settings_.png_folder;
    const auto remove_beside = [this](const fs::path& target) {
        const std::vector<std::string> names = remove_leftover_files(target);
        removed_.insert(removed_.end(), names.begin(), names.end());
    };
    for (const std::string* file : {&settings_.wav_path, &settings_.video_path})
        if (!file->empty()) remove_beside(path_of(*file));
    if (!png.empty()) remove_beside(frame_file(path_of(png), 0));
    if (!png.empty() &&
        (!look_at_earlier_frames(path_of(png), settings_.first_frame, last_frame_written(), earlier_frames_, error) ||
         !prepare_png_folder(png, settings_.first_frame, error)))
        return Opening::Failed;

    // PNGs are encoded on a thread per core; the music and the video, each
    // written front to back, need a thread at most.
    const int cores = WorkerQueue::threads_per_core();
    const int in_turn = (settings_.wav_path.empty() ? 0 : 1) + (settings_.video_path.empty() ? 0 : 1);
    const int threads = cores == 0 ? 0 : !png.empty() ? std::max(cores, in_turn) : in_turn;
    queue_.emplace(threads);
    png_lane_ = queue_->add_lane(kPngsPerThread * static_cast<std::size_t>(std::max(threads, 1)), false);
    wav_lane_ = queue_->add_lane(kMusicWaiting, true);
    if (!settings_.wav_path.empty() && !wav_.emplace().open(settings_.wav_path, kMusicMixRate, error, replace))
        return Opening::Failed;
    if (!settings_.video_path.empty()) {
        const VideoSettings video{.path = settings_.video_path,
                                  .fps = settings_.fps,
                                  .width = settings_.size.width,
                                  .height = settings_.size.height,
                                  .rate = kMusicMixRate,
                                  .preset = settings_.preset,
                                  .crf = settings_.crf,
                                  .replace = replace};
        if (!video_.emplace(*queue_, stop_asked_).open(video, error)) {
            video_.reset();
            return Opening::Failed;
        }
    }
    return Opening::Opened;
}

bool CaptureOutputs::wants(long frame) const {
    return frame >= settings_.first_frame && (settings_.last_frame < 0 || frame <= settings_.last_frame);
}

bool CaptureOutputs::take_frame(IDirect3DDevice8& device, std::string& error) {
    const long frame = frames_++;
    // The volume this frame set holds for its whole stretch of music.
    const long long first = first_sample_of_frame(frame, kMusicMixRate, settings_.fps);
    const long long next = first_sample_of_frame(frame + 1, kMusicMixRate, settings_.fps);
    const std::shared_ptr<std::vector<std::int16_t>> samples = music_.take();
    audio_.render(static_cast<int>(next - first), *samples);
    // A frame's pixels are written when the next frame is taken (or at the
    // end): reading them back overlaps the drawing of that next frame.
    if (!write_read_back_frame(error)) return false;
    if (!wants(frame)) return true;
    ++frames_written_;
    if (wav_ && !queue_->add(
                    wav_lane_, [this, samples](std::string& why) { return wav_->write(*samples, why); }, error))
        return false;
    if (!writes_pixels()) return true;
    if (!read_back_.start(device, settings_.size)) {
        error = "frame " + std::to_string(frame) + " could not be read back from the device";
        return false;
    }
    read_back_frame_ = frame;
    read_back_samples_ = samples;
    return true;
}

bool CaptureOutputs::write_read_back_frame(std::string& error) {
    if (read_back_frame_ < 0) return true;
    const long frame = std::exchange(read_back_frame_, -1);
    const std::shared_ptr<FrameImage> image = frame_images_.take();
    if (!read_back_.finish(*image)) {
        error = "frame " + std::to_string(frame) + " could not be read back from the device";
        return false;
    }
    if (video_ && !video_->add_frame(image, std::move(read_back_samples_), error)) return false;
    if (settings_.png_folder.empty()) return true;
    return queue_->add(
        png_lane_,
        [this, image, frame, path = name_of(frame_file(path_of(settings_.png_folder), frame))](std::string& why) {
            bool replaced = false;
            const bool written = write_png(path, *image, *png_workspaces_.take(), why, &replaced);
            if (replaced) {
                std::lock_guard lock(replaced_frames_mutex_);
                replaced_frames_.insert(frame);
            }
            return written;
        },
        error);
}

bool CaptureOutputs::finish(bool keep, bool interrupted, const std::function<void()>& while_waiting,
                            std::string& error) {
    std::string first_failure, why;
    const auto keep_first = [&](bool done) {
        if (!done && first_failure.empty()) first_failure = why;
    };
    keep_first(write_read_back_frame(why));
    if (!queue_) {
        error = first_failure;
        return first_failure.empty();
    }
    // A file of no frame is not worth an older one's place.
    const bool named = keep && frames_written_ > 0;
    if (video_ && named) keep_first(video_->end(why));
    // The PNGs and the music first: the WAV gets its name while the video's
    // encoder may still be at work.
    keep_first(queue_->wait(png_lane_, why));
    keep_first(queue_->wait(wav_lane_, why));
    // A failure stopped every lane: the music may lack frames.
    if (wav_) keep_first(wav_->finish(named && first_failure.empty(), why));
    if (video_ && named) {
        keep_first(queue_->finish(why, [&] {
            if (while_waiting) while_waiting();
            video_->watch_finishing(interrupted);
        }));
        keep_first(video_->finish(interrupted, why));
    }
    video_.reset();
    keep_first(queue_->finish(why));
    error = first_failure;
    return first_failure.empty();
}

EarlierFrames CaptureOutputs::earlier_frames() const {
    // Counted as the frames were written: a frame that could not be is not
    // counted as replaced.
    EarlierFrames earlier{.held = static_cast<long>(earlier_frames_.size())};
    for (long frame : earlier_frames_) earlier.replaced += replaced_frames_.count(frame) ? 1 : 0;
    return earlier;
}
