// Frames and music into a video through one ffmpeg, run with an argument
// list (never a shell): the frames go down one pipe and the music down
// another, each fed by a thread of its own so that the show never waits for
// ffmpeg unless ffmpeg falls behind. The video is written under a temporary
// name (see output_file.h), checked with ffprobe, then given its name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "child_watch.h"
#include "output_file.h"

struct VideoSettings {
    std::string ffmpeg;  // full paths of the programs
    std::string ffprobe;
    std::string path;  // the video; its extension picks the format
    int fps = 60;
    int width = 0;
    int height = 0;
    int rate = 44100;    // of the music: 16-bit stereo samples a second
    std::string preset;  // the H.264 encoder's, for the extensions is_h264_video() names
    int crf = 0;
    Replace replace = Replace::Never;  // what becomes of a file of the video's name (see output_file.h)
};

// Before anything is written: false, with the reason, when the video's name
// has no extension (ffmpeg picks the format by it) or cannot become a file.
bool check_video_path(const std::string& path, std::string& error);

// ffmpeg and ffprobe from the PATH; false with the reason when one is missing.
bool find_video_tools(VideoSettings& settings, std::string& error);

// ffmpeg's arguments for a video of these settings taking raw frames and
// music from the two inputs named, written to file.
std::vector<std::string> encoder_arguments(const VideoSettings& settings, const std::string& music_input,
                                           const std::string& file);

class VideoEncoder {
public:
    explicit VideoEncoder(ChildWatch watch);
    ~VideoEncoder();

    // Before the first frame: makes the video's file, has ffmpeg write a
    // tenth of a second of picture and sound into it the way the video will
    // be made (which proves that ffmpeg can make it there), then starts the
    // ffmpeg that takes the frames. False with the reason.
    bool open(const VideoSettings& settings, std::string& error);
    // Hands a frame and its music to ffmpeg. Waits while ffmpeg is behind by
    // more than a few frames, but not once a stop signal has come. False
    // with the reason when ffmpeg cannot take it.
    bool add_frame(const std::vector<std::uint8_t>& rgb, const std::vector<std::int16_t>& samples, std::string& error);
    // Ends ffmpeg's input and waits for it within the watch, calling
    // while_waiting now and then; checks the file with ffprobe; gives it its
    // name or removes it. An interrupted video is kept with the frames it
    // holds. False with the reason when the video is not whole.
    bool finish(bool interrupted, const std::function<void()>& while_waiting, std::string& error);

    long frames_taken() const { return frames_taken_; }
    // The frames ffmpeg says it has encoded so far.
    long frames_encoded() const { return frames_encoded_.load(); }

private:
    class Feeder;

    bool wait_for_room(Feeder& feeder, std::string& error);
    bool count_frames(long& frames, std::string& error);
    void abandon();

    ChildWatch watch_;
    VideoSettings settings_;
    PendingFile file_;
    ChildProcess encoder_;
    std::unique_ptr<ChildWatcher> watcher_;
    std::unique_ptr<Feeder> frames_;
    std::unique_ptr<Feeder> music_;
    PipeReader progress_;
    PipeReader messages_;
    long frames_taken_ = 0;
    std::atomic<long> frames_encoded_ = 0;
};
