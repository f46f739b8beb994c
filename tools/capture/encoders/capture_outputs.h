// SPDX-License-Identifier: Zlib
// What a capture writes: the PNG frames, the WAV of the music and the video,
// each holding the frames of the range it is given. Checked and opened
// before the first frame, given each frame as the show presents it, and
// finished whatever ended the run. Every output's work goes through one
// worker queue, in a lane of its own, and a failure of any of them is the
// queue's: the first one stops them all, and is what every later step says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/audio_sink.h"
#include "core/capture_size.h"
#include "core/frame_read_back.h"
#include "encoders/png_writer.h"
#include "encoders/recycler.h"
#include "encoders/video_encoder.h"
#include "encoders/wav_writer.h"
#include "encoders/worker_queue.h"
#include "platform/d3d8.h"

// What to write, and which frames.
struct OutputSettings {
    std::string png_folder;  // empty: no frames written
    std::string wav_path;    // empty: no music written
    std::string video_path;  // empty: no video made
    int fps = 60;
    CaptureSize size;
    long first_frame = 0;     // the inclusive range of the frames every output holds
    long last_frame = -1;     // -1: to the end
    long planned_frames = 0;  // the frames the capture will take
    bool overwrite = false;   // a regular file of the WAV's or the video's name may be replaced
    std::string preset;       // the H.264 encoder's settings
    int crf = 0;
};

// How opening went: the outputs are open; the settings ask for outputs that
// cannot be had together (two names for one file, a file there that only
// overwrite may replace); or files cannot be made where they are asked for.
enum class Opening { Opened, Conflicting, Failed };

// Frames another run had left in the PNG folder, and how many of those this
// run wrote again.
struct EarlierFrames {
    long held = 0;
    long replaced = 0;
};

class CaptureOutputs {
public:
    // The music of each frame comes from the sink; stop_asked tells whether
    // a stop signal has come, which cuts the waits on the encoders short.
    CaptureOutputs(OfflineAudioSink& audio, std::function<bool()> stop_asked);

    // Refuses, before any frame, what cannot work, then removes what
    // captures no longer running left unfinished beside the names, and opens
    // the files; the reason in error when it does not open them.
    Opening open(const OutputSettings& settings, std::string& error);
    // The names of the unfinished files open removed.
    const std::vector<std::string>& removed_leftovers() const { return removed_; }
    // Whether the outputs need the frames' pixels.
    bool writes_pixels() const { return !settings_.png_folder.empty() || video_.has_value(); }

    // Takes the frame just presented: its music, and its pixels wherever they
    // are written. False with the reason when an output cannot take it.
    bool take_frame(IDirect3DDevice8& device, std::string& error);
    // Finishes every file. With keep (the run went well, or was interrupted)
    // the WAV and the video get their names once they hold every frame
    // given; otherwise they are removed and older files of those names stay.
    // Calls while_waiting now and then while the video's encoder finishes.
    // False with the first failure's reason.
    bool finish(bool keep, bool interrupted, const std::function<void()>& while_waiting, std::string& error);

    long frames() const { return frames_; }
    // Those of the frames in the range the outputs hold.
    long frames_written() const { return frames_written_; }
    // The frames the video is given, and those its encoder has put into
    // it; 0 and 0 without a video.
    long video_frames_taken() const { return video_ ? video_->frames_taken() : 0; }
    long video_frames_encoded() const { return video_ ? video_->frames_encoded() : 0; }
    // What became of frames another run had left in the PNG folder: known
    // once the outputs are finished.
    EarlierFrames earlier_frames() const;

private:
    bool wants(long frame) const;
    // The frames the outputs will hold, the last of them.
    long last_frame_written() const;
    Opening check(std::string& error);
    // False, with the reason, when two outputs name one file or folder.
    bool check_names_apart(std::string& error) const;
    // Hands the frame whose read-back was started, if any, to the outputs
    // that take pixels.
    bool write_read_back_frame(std::string& error);

    OfflineAudioSink& audio_;
    std::function<bool()> stop_asked_;
    OutputSettings settings_;
    std::set<long> earlier_frames_;
    std::vector<std::string> removed_;
    FrameReadBack read_back_;
    long frames_ = 0;
    long frames_written_ = 0;
    // The frame being read back, -1 for none, and its music.
    long read_back_frame_ = -1;
    std::shared_ptr<const std::vector<std::int16_t>> read_back_samples_;
    // Frames and their music on their way to the encoders, made once and
    // used again.
    Recycler<FrameImage> frame_images_;
    Recycler<std::vector<std::int16_t>> music_;
    // What the PNGs' jobs encode in, one for each PNG being written.
    Recycler<PngWorkspace> png_workspaces_;
    // PNGs that replaced a file of their name, by frame.
    std::mutex replaced_frames_mutex_;
    std::set<long> replaced_frames_;
    std::optional<WavWriter> wav_;
    // Declared after everything its jobs use, so that they are done before
    // any of it goes; the video, whose jobs are its own, goes first.
    std::optional<WorkerQueue> queue_;
    WorkerQueue::Lane png_lane_ = 0;
    WorkerQueue::Lane wav_lane_ = 0;
    std::optional<VideoEncoder> video_;
};
