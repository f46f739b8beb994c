// SPDX-License-Identifier: Zlib
// Frames and music into a video, encoded in this process with FFmpeg's
// libraries (libavcodec, with x264 for H.264; libavformat for the
// container) on a thread of its own, so that the show waits only when the
// encoder is a few frames behind. The video is written under a temporary name
// (see output_file.h) through our own file: FFmpeg is handed the bytes to
// write, never a name to open.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_read_back.h"
#include "encoders/output_file.h"
#include "encoders/video_formats.h"
#include "encoders/worker_queue.h"

struct VideoSettings {
    std::string path;  // the video; its extension picks the format
    int fps = 60;
    int width = 0;  // of the frames, even
    int height = 0;
    int rate = 44100;    // of the music: 16-bit stereo samples a second
    std::string preset;  // the H.264 encoder's, for the extensions is_h264_video() names
    int crf = 0;
    Replace replace = Replace::Never;  // what becomes of a file of the video's name (see output_file.h)
};

// The licence the capture is distributed under with this encoder built in, as
// --version says it: FFmpeg's libraries with x264 make it, as a whole, the
// GPL's; without them it is Veltrane's own.
extern const char kCaptureLicence[];

// Before anything is written: false, with the reason, when the video's name
// cannot become a file or its extension names no format the capture makes.
bool check_video_path(const std::string& path, std::string& error);

class VideoEncoder {
public:
    // The frames are encoded on the queue given, in a lane of their own, a
    // few of them ahead at most. stop_asked tells whether a stop signal has
    // come: the show then no longer waits for the encoder, and finishing is
    // cut short.
    VideoEncoder(WorkerQueue& queue, std::function<bool()> stop_asked);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Before the first frame: makes the video's file and opens the encoders
    // and the container, so that what cannot work is known now. False with
    // the reason.
    bool open(const VideoSettings& settings, std::string& error);
    // Queues a frame and its music; waits while the encoder is a few frames
    // behind, but not once a stop signal has come. False with the queue's
    // failure.
    bool add_frame(std::shared_ptr<const FrameImage> frame, std::shared_ptr<const std::vector<std::int16_t>> samples,
                   std::string& error);
    // After the last frame: queues the video's end (what the encoders still
    // hold, then the container's index). False with the queue's failure.
    bool end(std::string& error);
    // Now and then while the queue finishes the video: after a stop signal
    // that ended the render (interrupted) the encoder has a few seconds to
    // finish; a stop signal that comes now ends it at once with the frames
    // it has.
    void watch_finishing(bool interrupted);
    // Once the queue has done the video's jobs: gives it its name when it
    // holds every frame given. One that holds fewer is said so (false) and
    // kept only when interrupted; one of no frame is never kept, nor one
    // whose encoding failed (the queue says why).
    bool finish(bool interrupted, std::string& error);

    long frames_taken() const { return frames_taken_; }
    // The frames the encoder has put into the file so far.
    long frames_encoded() const { return frames_encoded_.load(); }

private:
    struct Encoding;

    WorkerQueue& queue_;
    WorkerQueue::Lane lane_;
    std::function<bool()> stop_asked_;
    std::unique_ptr<Encoding> encoding_;
    long frames_taken_ = 0;
    std::atomic<long> frames_encoded_ = 0;
    std::chrono::steady_clock::time_point finish_by_{};
};
