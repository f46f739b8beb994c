// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/audio_sink.h"
#include "capture_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

// Samples are interleaved as the file stores them, so a stereo second is 2 * rate values. The zero
// defaults remain when a header isn't recognised, which makes the callers' format checks fail.
struct Wav {
    int rate = 0, channels = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// Walks the RIFF chunks in file order and picks out "fmt " and "data"; other tags are skipped by
// their size. An unreadable file yields no bytes and so a default Wav. Samples are decoded as
// 16-bit whatever the header says, so a caller should check bits too.
Wav read_wav(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Wav wav;
    // Little-endian, built from the highest byte down: 44 AC 00 00 gives 0x0000AC44 = 44100. The
    // cast to uint8_t keeps a byte of 0x80 or more from sign-extending into the bits above it.
    const auto u32 = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    const auto u16 = [&bytes](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE")
        return wav;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string tag(bytes.data() + at, 4);
        const std::uint32_t size = u32(at + 4);
        if (tag == "fmt ") {
            // The chunk body starts at at + 8, after tag and size, so these offsets are 2, 4 and
            // 14 within the body.
            wav.channels = u16(at + 10);
            wav.rate = static_cast<int>(u32(at + 12));
            wav.bits = u16(at + 22);
        } else if (tag == "data") {
            // Bounded by both the declared size and the real end of the file, so a truncated file
            // gives fewer samples. An odd last byte is dropped: size 5 yields two samples.
            for (std::size_t i = 0; i + 1 < size && at + 8 + i + 1 < bytes.size(); i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(u16(at + 8 + i)));
        }
        at += 8 + size;
    }
    return wav;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// first and count are in interleaved values, not stereo frames. The range must lie inside samples
// and count must not be zero; neither is checked here. Summing in double matters, as two
// full-scale squares (32768 * 32768 each) already exceed a 32-bit int.
double rms(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = first; i < first + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

class CaptureMusic : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veltrane-music-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name only after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path directory_;
};

// Escape at 1 s, 16 frames a second (so the fade timer steps exactly): the
// same music as a run without Escape for five seconds, then each frame's
// stretch scaled by that frame's fade volume, then silence. A capture of the
// music alone draws no frame; one that draws them makes the same music.
TEST_F(CaptureMusic, EscapeFadesTheMusicFrameByFrame) {
    constexpr int kFps = 16;
    constexpr long kEscapeFrame = 16;
    // The 10 s timer takes 160 steps of 1/16 s to reach zero; the 161st frame goes one step past
    // it. With the 16 frames before Escape that makes 177 frames, or 11.0625 s.
    constexpr long kFrames = kEscapeFrame + 161;
    const fs::path faded = directory_ / "faded.wav", plain = directory_ / "plain.wav";
    const std::string rate = "--fps " + std::to_string(kFps);
    const std::string seconds = std::to_string(static_cast<double>(kFrames) / kFps);
    const CaptureResult faded_run = run_capture(rate + " --escape-at 1 --wav " + faded.string());
    ASSERT_EQ(faded_run.status, 0) << faded_run;
    const CaptureResult plain_run = run_capture(rate + " --seconds " + seconds + " --wav " + plain.string());
    ASSERT_EQ(plain_run.status, 0) << plain_run;
    const fs::path drawn = directory_ / "drawn.wav";
    const CaptureResult drawn_run =
        run_capture(rate + " --escape-at 1 --wav " + drawn.string() + " --png " + (directory_ / "frames").string());
    ASSERT_EQ(drawn_run.status, 0) << drawn_run;
    // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a mismatch from printing both
    // files.
    EXPECT_TRUE(file_bytes(drawn) == file_bytes(faded));
    const Wav fade = read_wav(faded), reference = read_wav(plain);
    EXPECT_EQ(fade.rate, kRate);
    EXPECT_EQ(fade.channels, 2);
    EXPECT_EQ(fade.bits, 16);
    const auto total = static_cast<std::size_t>(first_sample_of_frame(kFrames, kRate, kFps));
    ASSERT_EQ(fade.samples.size(), 2 * total);
    ASSERT_EQ(reference.samples.size(), 2 * total);

    // The music really plays: every second of the plain run has level.
    for (std::size_t second = 0; second + 1 < total / kRate; ++second)
        EXPECT_GT(rms(reference.samples, 2 * second * kRate, 2 * kRate), 1000.0) << "second " << second;

    float timer = 10.0f;
    for (long frame = 0; frame < kFrames; ++frame) {
        int volume = 64;
        if (frame >= kEscapeFrame) {
            // The timer steps before the volume is taken, so the Escape frame itself already uses
            // 10 - 1/16 = 9.9375. 1/16 is exact in binary, so no rounding error builds up over the
            // run.
            timer -= 1.0f / kFps;
            volume = fade_volume(timer);
        }
        // Each boundary is computed from the frame number, not by adding up rounded lengths. Frame
        // 1 starts at 2756.25, rounded to 2756, which is index 5512 in the interleaved samples.
        const auto first = 2 * static_cast<std::size_t>(first_sample_of_frame(frame, kRate, kFps));
        const auto next = 2 * static_cast<std::size_t>(first_sample_of_frame(frame + 1, kRate, kFps));
        // Volume 64 is full level. The tolerance of 1 allows for how the scaled value is rounded
        // to an integer, and ASSERT stops at the first bad sample instead of reporting thousands.
        for (std::size_t i = first; i < next; ++i)
            ASSERT_NEAR(fade.samples[i], reference.samples[i] * volume / 64.0, 1.0)
                << "frame " << frame << " volume " << volume;
    }

    // In the show's terms: full for 5 s after Escape, falling for 2.5 s, then silent.
    const std::size_t escape = kRate;
    EXPECT_TRUE(
        std::equal(fade.samples.begin(), fade.samples.begin() + 2 * (escape + 5 * kRate), reference.samples.begin()));
    double previous_ratio = 1.0;
    for (int quarter = 0; quarter < 10; ++quarter) {
        const std::size_t start = 2 * (escape + 5 * kRate + static_cast<std::size_t>(quarter) * kRate / 4);
        // Dividing by the plain run cancels the music's own loudness, leaving the fade alone.
        // kRate / 2 interleaved values are a quarter second of stereo, so the ten windows adjoin
        // and span the 2.5 s fall.
        const double ratio = rms(fade.samples, start, kRate / 2) / rms(reference.samples, start, kRate / 2);
        EXPECT_LE(ratio, previous_ratio + 0.01) << "quarter " << quarter;
        previous_ratio = ratio;
    }
    // 1 s + 7.5 s = 8.5 s into the file, so index 749700.
    const std::size_t silent_from = 2 * (escape + 15 * kRate / 2);
    EXPECT_TRUE(std::all_of(fade.samples.begin() + static_cast<long>(silent_from), fade.samples.end(),
                            [](std::int16_t s) { return s == 0; }));
}

TEST(CaptureMusicFrames, FrameStartsRoundToTheNearestSampleTiesToEven) {
    EXPECT_EQ(first_sample_of_frame(0, kRate, 60), 0);
    EXPECT_EQ(first_sample_of_frame(1, kRate, 60), 735);
    EXPECT_EQ(first_sample_of_frame(1, kRate, 64), 689);   // 689.06
    EXPECT_EQ(first_sample_of_frame(3, kRate, 64), 2067);  // 2067.19
    // The two ties at 8 fps go opposite ways, 5512.5 down and 16537.5 up, so neither always
    // rounding halves up nor truncating would pass both.
    EXPECT_EQ(first_sample_of_frame(1, kRate, 8), 5512);   // 5512.5
    EXPECT_EQ(first_sample_of_frame(3, kRate, 8), 16538);  // 16537.5
    EXPECT_EQ(first_sample_of_frame(1, kRate, 7), 6300);
    EXPECT_EQ(first_sample_of_frame(2, kRate, 3), 29400);
    EXPECT_EQ(first_sample_of_frame(1, kRate, 1000), 44);  // 44.1
}

// A signal stops a long capture after the frame it is rendering: the tool
// ends soon, says so with a non-zero status, and its WAV holds the music of
// exactly the frames rendered, as many as there are PNGs.
TEST_F(CaptureMusic, StopSignalsFinishTheFilesOfTheFramesRendered) {
    constexpr int kFps = 30;
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const fs::path wav = directory_ / "music.wav", frames = directory_ / "frames";
        // Both signals share one directory_, as they run in one test. PNGs left from the first
        // pass would end the wait below too early and spoil the final count.
        fs::remove_all(frames);
        const std::string fps = std::to_string(kFps);
        Program capture({VELTRANE_CAPTURE, "--quiet", "--fps", fps, "--seconds", "100000", "-y", "--wav", wav.string(),
                         "--png", frames.string()});
        ASSERT_TRUE(capture.started());

        // Wait until a few frames are out, then signal.
        for (int i = 0; i < 2400 && !(fs::exists(frames) &&
                                      std::distance(fs::directory_iterator(frames), fs::directory_iterator{}) >= 3);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Sent even if the wait above ran out after 2400 * 50 ms = two minutes; the checks below
        // then decide the result.
        capture.signal(signal);
        // Without the signal the run would go on for days; the limit only
        // stops a hang.
        const int status = capture.wait(std::chrono::seconds(120));
        ASSERT_NE(status, -1) << "still running two minutes after the signal";
        // The shell's convention for death by signal: 143 for SIGTERM (15), 130 for SIGINT (2).
        EXPECT_EQ(status, 128 + signal);

        const std::string said = capture.err();
        long rendered = 0;
        const std::size_t at = said.find("interrupted by SIG");
        ASSERT_NE(at, std::string::npos) << said;
        // The search for " after " starts at the interruption message, so earlier output can't
        // match. From " after 12 frames" sscanf stores 12 and returns 1.
        ASSERT_EQ(std::sscanf(said.c_str() + said.find(" after ", at), " after %ld frames", &rendered), 1) << said;
        EXPECT_GT(rendered, 0);
        EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator{}), rendered);
        const Wav music = read_wav(wav);
        EXPECT_EQ(music.rate, kRate);
        // At 30 fps a frame is 1470 samples per channel, so 12 frames must give 2 * 17640 = 35280
        // values; a partly written frame would show here.
        EXPECT_EQ(music.samples.size(), 2 * static_cast<std::size_t>(first_sample_of_frame(rendered, kRate, kFps)));
    }
}

}  // namespace
