// SPDX-License-Identifier: Zlib
// The capture's video encoder on small frames: each container it makes, the
// colours it says its numbers mean, the index first where it belongs, names
// that look like FFmpeg's protocols taken as the files they are, and what
// it says when an encoder refuses. And the I420 conversion's numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture_run.h"
#include "program_run.h"
#include "encoders/i420_conversion.h"
#include "encoders/video_encoder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kFps = 10;

// What ffprobe says of the video with these options.
std::string ffprobe(const fs::path& video, const std::string& options) {
    std::vector<std::string> arguments = words("ffprobe -v error " + options);
    arguments.push_back(video.string());
    return run_program(arguments, std::chrono::seconds(120), {.stderr_into_stdout = true}).out;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A frame of X8R8G8B8 pixels, each made of one colour (0xRRGGBB).
std::shared_ptr<FrameImage> frame_of(int width, int height, std::uint32_t colour) {
    auto frame = std::make_shared<FrameImage>();
    frame->width = width;
    frame->height = height;
    frame->format = D3DFMT_X8R8G8B8;
    frame->pitch = static_cast<std::size_t>(width) * 4;
    frame->bytes.resize(frame->pitch * static_cast<std::size_t>(height));
    for (std::size_t at = 0; at < frame->bytes.size(); at += 4) {
        frame->bytes[at] = static_cast<std::uint8_t>(colour);
        frame->bytes[at + 1] = static_cast<std::uint8_t>(colour >> 8);
        frame->bytes[at + 2] = static_cast<std::uint8_t>(colour >> 16);
    }
    return frame;
}

// Makes a video of `frames` frames of that size, a tenth of a second of
// music each; false with the reason.
bool make_video(const fs::path& path, int width, int height, int frames, std::string& error) {
    WorkerQueue queue(1);
    VideoEncoder encoder(queue, [] { return false; });
    VideoSettings settings{.path = path.string(),
                           .fps = kFps,
                           .width = width,
                           .height = height,
                           .rate = kRate,
                           .preset = "ultrafast",
                           .crf = 23};
    if (!encoder.open(settings, error)) return false;
    const auto music = std::make_shared<const std::vector<std::int16_t>>(2 * kRate / kFps, 1000);
    for (int i = 0; i < frames; ++i)
        if (!encoder.add_frame(frame_of(width, height, i % 2 ? 0xFF0000 : 0x0000FF), music, error)) return false;
    if (!encoder.end(error) || !queue.finish(error) || !encoder.finish(false, error)) return false;
    return encoder.frames_encoded() == frames;
}

std::string probe(const fs::path& path, const std::string& entries) {
    return ffprobe(path, "-count_packets -show_entries stream=" + entries + " -of csv=p=0");
}

TEST(VideoEncoder, MakesEachContainerWithEveryFrameAndTheMusic) {
    ScratchFolder scratch;
    const struct {
        std::string name, streams;
        bool index_first;
    } cases[] = {
        {"show.mp4", "h264,video,5\naac,audio,", true},   {"show.mov", "h264,video,5\naac,audio,", true},
        {"show.m4v", "h264,video,5\naac,audio,", true},   {"show.MKV", "h264,video,5\naac,audio,", false},
        {"show.webm", "vp9,video,5\nopus,audio,", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path video = scratch.path() / c.name;
        std::string error;
        ASSERT_TRUE(make_video(video, 64, 48, 5, error)) << error;
        const std::string streams = probe(video, "codec_name,codec_type,nb_read_packets");
        EXPECT_TRUE(streams.starts_with(c.streams)) << streams;
        // Half a second of music, in the encoder's frames.
        const double seconds = std::stod(ffprobe(video, "-select_streams a -show_entries format=duration -of csv=p=0"));
        EXPECT_NEAR(seconds, 0.5, 0.1);
        if (c.index_first) {
            const std::string bytes = file_bytes(video);
            EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
            // The last picture lasts a frame too, or players leave it out.
            EXPECT_EQ(ffprobe(video, "-select_streams v -show_entries stream=duration -of csv=p=0"), "0.500000\n");
        }
    }
    // Nothing but the videos: no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator{}), 5);
}

// BT.601 below 720 lines, BT.709 from 720 up, in the limited range, as the
// frames were converted.
TEST(VideoEncoder, SaysWhatItsColoursMean) {
    ScratchFolder scratch;
    const struct {
        int width, height;
        std::string says;
    } cases[] = {
        {64, 48, "tv,smpte170m,smpte170m,smpte170m"},
        {64, 718, "tv,smpte170m,smpte170m,smpte170m"},
        {64, 720, "tv,bt709,bt709,bt709"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const fs::path video = scratch.path() / ("show" + std::to_string(c.height) + ".mkv");
        std::string error;
        ASSERT_TRUE(make_video(video, c.width, c.height, 2, error)) << error;
        EXPECT_EQ(ffprobe(video,
                          "-select_streams v -show_entries "
                          "stream=color_range,color_space,color_transfer,color_primaries -of csv=p=0"),
                  c.says + "\n");
    }
}

// Names are files: a folder called pipe: or cache: holds the video, and a
// name that starts like a protocol is a file of that name.
TEST(VideoEncoder, NamesThatLookLikeProtocolsAreFiles) {
    ScratchFolder scratch;
    const fs::path here = fs::current_path();
    fs::current_path(scratch.path());
    for (const char* folder : {"pipe:", "cache:", "file:"}) fs::create_directory(folder);
    std::string error;
    for (const char* name : {"pipe:/show.mkv", "cache:/show.mkv", "file:show.mkv", "pipe:1.mkv"}) {
        EXPECT_TRUE(make_video(name, 64, 48, 2, error)) << name << ": " << error;
        EXPECT_TRUE(fs::is_regular_file(name)) << name;
    }
    fs::current_path(here);
}

// What cannot work is said before the first frame, with the encoder's or
// the format's reason, and leaves nothing.
TEST(VideoEncoder, RefusalsSayWhy) {
    ScratchFolder scratch;
    const struct {
        std::string name;
        int width, height;
        std::string says;
    } cases[] = {
        {"show.xyz", 64, 48, "cannot write a video named show.xyz: no video format made here has the extension .xyz"},
        {"show.wav", 64, 48, "no video format made here has the extension .wav"},
        {"show", 64, 48, "it has none"},
        {"show.mp4", 65, 48, "the libx264 encoder refuses 65x48 frames at 10 a second: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(make_video(scratch.path() / c.name, c.width, c.height, 2, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(I420Conversion, ColoursLandOnTheMatrixsNumbers) {
    const struct {
        std::uint32_t colour;
        ColourMatrix matrix;
        std::uint8_t y, u, v;
    } cases[] = {
        {0xFFFFFF, ColourMatrix::Bt601, 235, 128, 128}, {0x000000, ColourMatrix::Bt601, 16, 128, 128},
        {0xFF0000, ColourMatrix::Bt601, 81, 90, 240},   {0x00FF00, ColourMatrix::Bt601, 145, 54, 34},
        {0x0000FF, ColourMatrix::Bt601, 41, 240, 110},  {0xFFFFFF, ColourMatrix::Bt709, 235, 128, 128},
        {0xFF0000, ColourMatrix::Bt709, 63, 102, 240},  {0x00FF00, ColourMatrix::Bt709, 173, 42, 26},
        {0x0000FF, ColourMatrix::Bt709, 32, 240, 118},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << (c.matrix == ColourMatrix::Bt601 ? " 601" : " 709"));
        const auto frame = frame_of(2, 2, c.colour);
        std::uint8_t y[4], u, v;
        convert_to_i420(*frame, c.matrix, {y, &u, &v, 2, 1, 1});
        EXPECT_EQ(y[0], c.y);
        EXPECT_EQ(y[3], c.y);
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
    EXPECT_EQ(colour_matrix_for_height(719), ColourMatrix::Bt601);
    EXPECT_EQ(colour_matrix_for_height(720), ColourMatrix::Bt709);
}

// Each chroma sample is the mean of its 2×2 block; R5G6B5 frames are widened
// first.
TEST(I420Conversion, ChromaIsTheMeanOfEachBlock) {
    auto frame = frame_of(4, 2, 0x000000);
    // The left block half white, half black: the mean of grey's chroma is
    // grey's; the right block blue.
    for (int i : {0, 4 * 4}) std::fill_n(frame->bytes.begin() + i, 4, std::uint8_t{0xFF});
    for (int x : {2, 3})
        for (int row : {0, 1}) frame->bytes[static_cast<std::size_t>(row * 16 + x * 4)] = 0xFF;
    std::uint8_t y[8], u[2], v[2];
    convert_to_i420(*frame, ColourMatrix::Bt601, {y, u, v, 4, 2, 2});
    EXPECT_EQ((std::vector<int>{y[0], y[1], y[4], y[5]}), (std::vector<int>{235, 16, 235, 16}));
    EXPECT_EQ(u[0], 128);
    EXPECT_EQ(v[0], 128);
    EXPECT_EQ(u[1], 240);
    EXPECT_EQ(v[1], 110);

    FrameImage sixteen{.width = 2, .height = 2, .format = D3DFMT_R5G6B5, .pitch = 4, .bytes = {}};
    for (int i = 0; i < 4; ++i) sixteen.bytes.insert(sixteen.bytes.end(), {0x00, 0xF8});  // pure red
    convert_to_i420(sixteen, ColourMatrix::Bt709, {y, u, v, 2, 1, 1});
    EXPECT_EQ(y[0], 63);
    EXPECT_EQ(u[0], 102);
    EXPECT_EQ(v[0], 240);
}

}  // namespace
