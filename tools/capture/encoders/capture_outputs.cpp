#include "encoders/capture_outputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/frame_read_back.h"
#include "encoders/output_file.h"
#include "encoders/png_writer.h"
#include "frame_files.h"
#include "music/music.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUsageStatus = 2;

// The last frame the outputs are to hold.
long last_frame_written(const CaptureOptions& options) {
    const long last = planned_frames(options) - 1;
    return options.last_frame >= 0 ? std::min(options.last_frame, last) : last;
}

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
bool look_at_earlier_frames(const fs::path& folder, long first, long last, std::set<long>& frames,
                            std::string& error) {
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

void say_removed(const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "veltrane-capture: removed %s that captures no longer running left unfinished: %s\n",
                 count_of(static_cast<long>(names.size()), "file").c_str(), list.c_str());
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
    const std::string& png = options_.png_directory;
    if (!png.empty() && !check_png_folder(png, error)) return 1;
    for (const std::string* file : {&options_.wav_path, &options_.video_path})
        if (!file->empty() &&
            !(file == &options_.video_path ? check_video_path(*file, error) : check_output_name(*file, error)))
            return 1;
    if (!check_names_apart(error)) return kUsageStatus;
    for (const std::string* file : {&options_.wav_path, &options_.video_path}) {
        if (file->empty()) continue;
        // A file there is replaced only with -y, and nothing else ever.
        if (is_file_at(path_of(*file)) && !options_.overwrite && !check_not_there(*file, error))
            return kUsageStatus;
        if (!check_replaceable(path_of(*file), error)) return 1;
    }
    return 0;
}

bool CaptureOutputs::check_names_apart(std::string& error) const {
    struct Output {
        const char* option;
        const std::string& name;
        fs::path place;
    };
    std::vector<Output> outputs;
    if (!options_.png_directory.empty())
        outputs.push_back({"--png", options_.png_directory, place_of(options_.png_directory, true)});
    if (!options_.wav_path.empty()) outputs.push_back({"--wav", options_.wav_path, place_of(options_.wav_path, false)});
    if (!options_.video_path.empty())
        outputs.push_back({"--video", options_.video_path, place_of(options_.video_path, false)});
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const Output &one = outputs[i], &other = outputs[j];
            if (one.place.empty() || other.place.empty()) continue;
            const std::string both = std::string(one.option) + " " + one.name + " and " + other.option + " " +
                                     other.name;
            if (same_place(one.place, other.place)) {
                error = both + " name the same file: each output needs a name of its own";
                return false;
            }
            // A file of the PNG folder that one of its frames would replace.
            const auto frame = frame_of_file_name(name_of(other.place.filename()));
            if (&one.name == &options_.png_directory && same_place(one.place, other.place.parent_path()) && frame &&
                wants(*frame) && *frame <= last_frame_written(options_)) {
                error = both + " name the same file: it is one of the frames";
                return false;
            }
        }
    }
    return true;
}

int CaptureOutputs::open(std::string& error) {
    if (const int status = check(error)) return status;
    const Replace replace = options_.overwrite ? Replace::RegularFile : Replace::Never;
    const std::string& png = options_.png_directory;
    std::vector<std::string> removed;
    const auto remove_beside = [&removed](const fs::path& target) {
        const std::vector<std::string> names = remove_leftover_files(target);
        removed.insert(removed.end(), names.begin(), names.end());
    };
    for (const std::string* file : {&options_.wav_path, &options_.video_path})
        if (!file->empty()) remove_beside(path_of(*file));
    if (!png.empty()) remove_beside(frame_file(path_of(png), 0));
    say_removed(removed);
    if (!png.empty() &&
        (!look_at_earlier_frames(path_of(png), options_.first_frame, last_frame_written(options_), earlier_frames_,
                                 error) ||
         !prepare_png_folder(png, options_.first_frame, error)))
        return 1;
    if (!options_.wav_path.empty() && !wav_.emplace().open(options_.wav_path, kMusicMixRate, error, replace))
        return 1;
    if (!options_.video_path.empty()) {
        video_settings_.path = options_.video_path;
        video_settings_.fps = options_.fps;
        video_settings_.width = options_.size.width;
        video_settings_.height = options_.size.height;
        video_settings_.rate = kMusicMixRate;
        video_settings_.preset = options_.preset.value_or(kDefaultPreset);
        video_settings_.crf = options_.crf.value_or(kDefaultCrf);
        video_settings_.replace = replace;
        if (!video_.emplace(stop_asked_).open(video_settings_, error)) return 1;
    }
    if (!options_.png_directory.empty()) {
        const int threads = WorkerQueue::threads_per_core();
        pngs_.emplace(threads, 2 * static_cast<std::size_t>(threads));
    }
    return 0;
}

bool CaptureOutputs::wants(long frame) const {
    return frame >= options_.first_frame && (options_.last_frame < 0 || frame <= options_.last_frame);
}

bool CaptureOutputs::take_frame(IDirect3DDevice8& device, std::string& error) {
    const long frame = frames_++;
    // The volume this frame set holds for its whole stretch of music.
    const long long first = first_sample_of_frame(frame, kMusicMixRate, options_.fps);
    const long long next = first_sample_of_frame(frame + 1, kMusicMixRate, options_.fps);
    audio_.render(static_cast<int>(next - first), samples_);
    // A frame's pixels are written when the next frame is taken (or at the
    // end): reading them back overlaps the drawing of that next frame.
    if (!write_read_back_frame(error)) return false;
    if (!wants(frame)) return true;
    ++frames_written_;
    if (wav_ && !wav_->write(samples_, error)) return false;
    if (!pngs_ && !video_) return true;
    if (!start_frame_read_back(device, options_.size)) {
        error = "frame " + std::to_string(frame) + " could not be read back from the device";
        return false;
    }
    read_back_frame_ = frame;
    read_back_samples_ = samples_;
    return true;
}

bool CaptureOutputs::write_read_back_frame(std::string& error) {
    if (read_back_frame_ < 0) return true;
    const long frame = std::exchange(read_back_frame_, -1);
    const std::shared_ptr<FrameImage> image = frame_images_.take();
    if (!finish_frame_read_back(*image)) {
        error = "frame " + std::to_string(frame) + " could not be read back from the device";
        return false;
    }
    if (video_ && !video_->add_frame(image, read_back_samples_, error)) return false;
    if (!pngs_) return true;
    return pngs_->add(
        [this, image, frame, path = name_of(frame_file(path_of(options_.png_directory), frame))](std::string& why) {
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
    if (keep && frames_written_ == 0 && first_failure.empty() && !interrupted && !options_.no_output)
        first_failure = "no frame was written: the show ended after " + count_of(frames_, "frame") +
                        ", before --from " + std::to_string(options_.first_frame);
    error = first_failure;
    return first_failure.empty();
}

void CaptureOutputs::report_earlier_frames() const {
    if (earlier_frames_.empty()) return;
    // Counted as the frames were written: a frame that could not be is not
    // counted as replaced.
    long replaced = 0;
    for (long frame : earlier_frames_) replaced += replaced_frames_.count(frame) ? 1 : 0;
    const long kept = static_cast<long>(earlier_frames_.size()) - replaced;
    std::fprintf(
        stderr, "veltrane-capture: %s already held %s from another run: %ld replaced, %ld kept%s\n",
        options_.png_directory.c_str(), count_of(static_cast<long>(earlier_frames_.size()), "frame").c_str(), replaced,
        kept, kept > 0 ? (kept == 1 ? " (this run did not write it)" : " (this run did not write them)") : "");
}
