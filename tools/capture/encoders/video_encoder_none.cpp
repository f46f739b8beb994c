// SPDX-License-Identifier: Zlib
// Where the capture is built without FFmpeg's libraries (the browser's
// page): no video can be made, which is said before the first frame.
#include "encoders/video_encoder.h"

#include "encoders/output_file.h"

const char kCaptureLicence[] = "Zlib";

struct VideoEncoder::Encoding {};

bool check_video_path(const std::string& path, std::string& error) {
    if (check_output_name(path, error)) error = "cannot write " + path + ": this build of the capture makes no videos";
    return false;
}

VideoEncoder::VideoEncoder(WorkerQueue& queue, std::function<bool()> stop_asked)
    : queue_(queue), lane_(queue.add_lane(1, true)), stop_asked_(std::move(stop_asked)) {}

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::open(const VideoSettings& settings, std::string& error) {
    return check_video_path(settings.path, error);
}

bool VideoEncoder::add_frame(std::shared_ptr<const FrameImage>, std::shared_ptr<const std::vector<std::int16_t>>,
                             std::string& error) {
    error = "this build of the capture makes no videos";
    return false;
}

bool VideoEncoder::end(std::string&) { return true; }

void VideoEncoder::watch_finishing(bool) {}

bool VideoEncoder::finish(bool, std::string& error) { return queue_.wait(lane_, error); }
