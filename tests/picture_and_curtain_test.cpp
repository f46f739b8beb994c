// SPDX-License-Identifier: Zlib
// The picture over the rays, and the closing curtain, through the capture
// path, checked against the embedded JPEGs decoded here on their own.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture_run.h"

namespace {

// A plain libjpeg decode of a file in src/assets/ to RGB rows.
Frame decode_asset(const std::string& name) {
    Frame image;
    FILE* file = std::fopen((std::string(VELTRANE_ASSETS) + "/" + name).c_str(), "rb");
    if (!file) return image;
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    image.width = static_cast<int>(decoder.output_width);
    image.height = static_cast<int>(decoder.output_height);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = image.rgb.data() + static_cast<std::size_t>(decoder.output_scanline) * image.width * 3;
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    std::fclose(file);
    return image;
}

int difference(Frame::Pixel a, Frame::Pixel b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Frames from..to of a capture run with the given options, in a folder that
// lives as long as the object.
class CapturedFrames {
public:
    CapturedFrames(const std::string& options, long from, long to) {
        const CaptureResult result = run_capture(options + " --from " + std::to_string(from) + " --to " +
                                                 std::to_string(to) + " --png " + scratch_.path().string());
        EXPECT_EQ(result.status, 0) << result;
    }
    Frame operator[](long index) const { return read_frame(scratch_.frame(index)); }

private:
    ScratchFolder scratch_;
};

const Frame::Pixel kWhite{255, 255, 255}, kYellow{255, 255, 0};

TEST(PictureOnScreen, OpaqueMaskShowsThePictureAndTransparentMaskTheRays) {
    const Frame picture = decode_asset("picture.jpg");
    const Frame mask = decode_asset("picture_mask.jpg");
    ASSERT_EQ(picture.width, 600);
    ASSERT_EQ(mask.width, 600);
    // Five seconds in, the shutters long gone.
    const Frame frame = CapturedFrames("--fps 10 --seconds 5.1", 50, 50)[50];
    ASSERT_EQ(frame.width, 1024);

    // Left of x = 300 nothing but the rays and the picture is drawn.
    int opaque = 0, clear = 0;
    for (int y = 0; y < 768; y += 3) {
        for (int x = 0; x < 300; x += 3) {
            const int alpha = mask.at(x, y).b;
            if (alpha >= 253) {
                ASSERT_LE(difference(frame.at(x, y), picture.at(x, y)), 6) << x << "," << y;
                ++opaque;
            } else if (alpha <= 2) {
                const Frame::Pixel drawn = frame.at(x, y);
                ASSERT_LE(std::min(difference(drawn, kWhite), difference(drawn, kYellow)), 3) << x << "," << y;
                ++clear;
            }
        }
    }
    EXPECT_GT(opaque, 1000);
    EXPECT_GT(clear, 1000);
}

// Ten frames a second, Escape before frame 30: curtain time n/10 s at frame 30 + n.
TEST(ClosingSequence, CurtainDropsRestsOnTheClosingPictureAndDarkens) {
    const Frame background = decode_asset("background.jpg");
    ASSERT_EQ(background.width, 1024);
    constexpr long kEscapeFrame = 30;
    const CapturedFrames closing("--fps 10 --escape-at 3 --seconds 12.05", kEscapeFrame, kEscapeFrame + 90);

    // The first frame after Escape draws the curtain wholly above the screen.
    EXPECT_EQ(closing[kEscapeFrame].rgb, CapturedFrames("--fps 10 --seconds 3.05", 30, 30)[30].rgb);

    // From curtain time 4 s to 8 s it lies still over the whole screen.
    for (long index : {kEscapeFrame + 41, kEscapeFrame + 78}) {
        const Frame frame = closing[index];
        ASSERT_EQ(frame.width, 1024);
        int worst = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) worst = std::max(worst, difference(frame.at(x, y), background.at(x, y)));
        EXPECT_LE(worst, 4) << "frame " << index;
    }

    // At curtain time 9 s the grey level is down to about half.
    const Frame dark = closing[kEscapeFrame + 90];
    ASSERT_EQ(dark.rgb.size(), background.rgb.size());
    double drawn = 0.0, full = 0.0;
    for (std::size_t i = 0; i < dark.rgb.size(); ++i) {
        drawn += dark.rgb[i];
        full += background.rgb[i];
    }
    EXPECT_NEAR(drawn / full, 128.0 / 255.0, 0.02);
}

}  // namespace
