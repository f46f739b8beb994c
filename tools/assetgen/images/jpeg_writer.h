// SPDX-License-Identifier: Zlib
// JPEG files written with libjpeg's encoder, with the scan layout chosen here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

struct JpegLayout {
    int quality;
    bool chroma_halved;                 // chroma at half resolution both ways
    std::vector<jpeg_scan_info> scans;  // empty: one interleaved baseline scan
    unsigned restart_interval;          // in MCUs; 0 for none
    // Luma DC quantizer step, 0 for the quality's own. A step that divides
    // 1024 brings flat black and white blocks back as exactly 0 and 255.
    int luma_dc_step = 0;
};

// rgb: width × height pixels of 3 bytes, rows top to bottom.
std::vector<std::uint8_t> encode_jpeg(const std::vector<std::uint8_t>& rgb, int width, int height,
                                      const JpegLayout& layout);
