// What a capture writes: the PNG frames, the WAV of the music and the video.
// Checked and opened before the first frame, given each frame as the show
// presents it, and finished whatever ended the run, so that the files hold
// every frame taken.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio_sink.h"
#include "capture_options.h"
#include "platform/d3d8.h"
#include "png_writer.h"
#include "video_encoder.h"

class CaptureOutputs {
public:
    // The music of each frame comes from the sink.
    CaptureOutputs(const CaptureOptions& options, OfflineAudioSink& audio);

    // Refuses, before any frame, what cannot work, then opens the files.
    // Returns 0, or the exit status to end with and the reason in error.
    int open(std::string& error);
    // Takes the frame just presented: its music, and its pixels wherever they
    // are written. False with the reason when a file cannot take it.
    bool take_frame(IDirect3DDevice8& device, std::string& error);
    // Finishes every file; false with the first failure's reason. An
    // interrupted run may have ended before any PNG was due.
    bool finish(bool interrupted, std::string& error);

    long frames() const { return frames_; }
    // Says what became of frames another run had left in the PNG folder.
    void report_earlier_frames() const;

private:
    bool wants_png(long frame) const;

    const CaptureOptions& options_;
    OfflineAudioSink& audio_;
    std::string ffmpeg_;
    std::set<long> earlier_frames_;
    WavWriter wav_;
    VideoEncoder video_;
    std::optional<PngWritingPool> pngs_;
    long frames_ = 0;
    long pngs_written_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::int16_t> samples_;
};
