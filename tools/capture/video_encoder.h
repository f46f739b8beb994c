// Frames and music into a video through ffmpeg, run with an argument list
// (never a shell): the frames are piped into a silent video, the music is
// kept in a raw file beside it, and a second run puts the two together.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

// Checks made before any frame is rendered, false with the reason: the
// video's folder must exist and its name have an extension, and ffmpeg must
// be able to write a file of that extension with picture and sound.
bool check_video_path(const std::string& path, std::string& error);
bool check_video_format(const std::string& ffmpeg, const std::string& path, int rate, std::string& error);

class VideoEncoder {
public:
    ~VideoEncoder();
    bool start(const std::string& ffmpeg, const std::string& path, int fps, int width, int height, int rate,
               std::string& error);
    bool add_frame(const std::vector<std::uint8_t>& rgb, const std::vector<std::int16_t>& samples, std::string& error);
    bool finish(std::string& error);

private:
    void abandon();

    std::string ffmpeg_;
    std::string path_;
    std::string work_folder_;
    std::string silent_video_;
    std::string raw_audio_;
    int rate_ = 0;
    ChildProcess encoder_;  // the first ffmpeg run, taking the frames
    std::ofstream audio_;
};
