// SPDX-License-Identifier: Zlib
// What start-up's texture set costs apart from OpenGL: three decodes (the
// picture scan by scan), the alpha merge, 24 tiles cut and uploaded onto a
// recording device. For comparison, a plain single-pass libjpeg decode of the
// same three files, and the show's decoder alone.
#include <chrono>
#include <cstdio>
#include <vector>

#include "assets/assets.h"
#include "display/device.h"
#include "images/jpeg_decode.h"
#include "images/texture_set.h"
#include "recording_device.h"

// After the platform headers: libjpeg defines TRUE and FALSE only when they are not yet names.
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

const assets::EmbeddedFile* const kFiles[] = {&assets::picture_jpg, &assets::picture_mask_jpg, &assets::background_jpg};

// libjpeg's defaults: no buffered-image mode, integer transform, into one buffer.
void plain_decode(const assets::EmbeddedFile& file, std::vector<unsigned char>& pixels) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.bytes, file.size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    pixels.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

}  // namespace

int main() {
    constexpr int kRuns = 20;
    auto* recorder = new RecordingDevice;
    device = recorder;

    Clock::duration init_time{}, decoder_time{}, plain_time{};
    int failures = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto start = Clock::now();
        failures += texture_set_init() != 0;
        init_time += Clock::now() - start;
        texture_set_release();
        recorder->clear_calls();

        start = Clock::now();
        for (const assets::EmbeddedFile* file : kFiles) {
            MemoryFile memory{static_cast<std::int32_t>(file->size), 0, file->bytes};
            failures += !decode_jpeg(memory);
        }
        decoder_time += Clock::now() - start;

        std::vector<unsigned char> pixels;
        start = Clock::now();
        for (const assets::EmbeddedFile* file : kFiles) plain_decode(*file, pixels);
        plain_time += Clock::now() - start;
    }
    device = nullptr;
    recorder->Release();

    std::printf("runs: %d%s\n", kRuns, failures ? " (with failures!)" : "");
    std::printf("texture set init (3 decodes, merge, 24 uploads): %.2f ms\n", milliseconds(init_time) / kRuns);
    std::printf("the show's decoder alone, 3 files (14 + 7 + 1 passes): %.2f ms\n", milliseconds(decoder_time) / kRuns);
    std::printf("plain single-pass decode, 3 files: %.2f ms\n", milliseconds(plain_time) / kRuns);
    return failures ? 1 : 0;
}
