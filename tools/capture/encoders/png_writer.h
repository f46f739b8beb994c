// SPDX-License-Identifier: Zlib
// PNG frames: each row filtered against the one above it, deflated, and
// written whole under a temporary name (see output_file.h). The deflate is
// ISA-L's igzip where the capture is built with it (on Linux it measures
// about three times libdeflate's speed at the fastest level of each, for
// files about 4 % larger), libdeflate's elsewhere; libdeflate's CRC-32
// everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_read_back.h"

struct libdeflate_compressor;

// What writing a PNG keeps from frame to frame: the compressor and the
// buffers, made once. One write uses it at a time. The writers' threads take
// one from their owner rather than keeping one in thread_local storage:
// MinGW-w64 frees such storage at the end of a thread before it runs the
// object's destructor, which then frees what the freed memory now holds.
struct PngWorkspace {
    struct CompressorDeleter {
        void operator()(libdeflate_compressor* compressor) const;
    };
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
    std::vector<std::uint8_t> deflate_level;  // igzip's buffer for its level
    std::vector<std::uint8_t> rows;           // filtered, each after its filter type
    std::vector<std::uint8_t> above, here;    // a row and the one above it, as RGB
    std::vector<std::uint8_t> file;
};

// Writes the frame as a 24-bit RGB PNG file, which appears only whole (see
// output_file.h) and replaces a regular file of its name; false with the
// reason in error when it cannot. replaced tells whether it did replace one.
bool write_png(const std::string& path, const FrameImage& frame, PngWorkspace& work, std::string& error,
               bool* replaced = nullptr);
