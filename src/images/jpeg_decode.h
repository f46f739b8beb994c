// JPEG files decoded from memory into 32-bit pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/memory_file.h"

// Rows top to bottom without gaps, 4 bytes a pixel: blue, green, red, alpha
// (the memory layout of A8R8G8B8).
struct ImageRecord {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decodes the JPEG file at the memory file's position; alpha is 0 in every
// pixel. Multi-scan files are shown scan by scan in buffered-image mode, the
// last pass holding the finished image. Empty when libjpeg gives up on the
// file, when its data ends before the image does, or when it is larger than
// 4096×4096 pixels.
std::optional<ImageRecord> decode_jpeg(MemoryFile& file);
