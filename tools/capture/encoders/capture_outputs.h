// What a capture writes: the PNG frames, the WAV of the music and the video,
// each holding the frames of the range the options give. Checked and opened
// before the first frame, given each frame as the show presents it, and
// finished whatever ended the run.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/capture_options.h"
#include "core/audio_sink.h"
#include "core/frame_read_back.h"
#include "encoders/png_writer.h"
#include "encoders/recycler.h"
#include "encoders/video_encoder.h"
#include "encoders/worker_queue.h"
#include "platform/d3d8.h"

class CaptureOutputs {
public:
    // The music of each frame comes from the sink; stop_asked tells whether
    // a stop signal has come, which cuts the waits on the encoders short.
    CaptureOutputs(const CaptureOptions& options, OfflineAudioSink& audio, std::function<bool()> stop_asked);

    // Refuses, before any frame, what cannot work, then opens the files.
    // Returns 0, or the exit status to end with (2 for options that cannot
    // work, 1 otherwise) and the reason in error.
    int open(std::string& error);
    // Takes the frame just presented: its music, and its pixels wherever they
    // are written. False with the reason when a file cannot take it.
    bool take_frame(IDirect3DDevice8& device, std::string& error);
    // Finishes every file. With keep (the run went well, or was interrupted)
    // the WAV and the video get their names; otherwise they are removed and
    // older files of those names stay. Calls while_waiting now and then
    // while the video's encoder finishes. False with the first failure's
    // reason.
    bool finish(bool keep, bool interrupted, const std::function<void()>& while_waiting, std::string& error);

    long frames() const { return frames_; }
    // Those of the frames in the range the outputs hold.
    long frames_written() const { return frames_written_; }
    // The frames the video is given, and those its encoder has put into
    // it; 0 and 0 without a video.
    long video_frames_taken() const { return video_ ? video_->frames_taken() : 0; }
    long video_frames_encoded() const { return video_ ? video_->frames_encoded() : 0; }
    // Says what became of frames another run had left in the PNG folder.
    void report_earlier_frames() const;

private:
    bool wants(long frame) const;
    int check(std::string& error);
    // False, with the reason, when two outputs name one file or folder.
    bool check_names_apart(std::string& error) const;
    // Writes the frame whose read-back was started, if any.
    bool write_read_back_frame(std::string& error);

    const CaptureOptions& options_;
    OfflineAudioSink& audio_;
    std::function<bool()> stop_asked_;
    VideoSettings video_settings_;
    std::set<long> earlier_frames_;
    std::optional<WavWriter> wav_;
    std::optional<VideoEncoder> video_;
    // PNGs that replaced a file of their name, by frame.
    std::mutex replaced_frames_mutex_;
    std::set<long> replaced_frames_;
    long frames_ = 0;
    long frames_written_ = 0;
    // Frames on their way to the encoders, made once and used again.
    Recycler<FrameImage> frame_images_;
    // What the PNGs' threads encode in, one for each PNG being written.
    Recycler<PngWorkspace> png_workspaces_;
    std::vector<std::int16_t> samples_;
    // The frame being read back, -1 for none, and its music.
    long read_back_frame_ = -1;
    std::vector<std::int16_t> read_back_samples_;
    // PNGs are encoded on a thread per core. Declared last, so that its
    // threads have ended before the members they use go.
    std::optional<WorkerQueue> pngs_;
};

// "1 frame", "2 frames".
std::string count_of(long count, const std::string& thing);
