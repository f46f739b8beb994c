// SPDX-License-Identifier: Zlib
// JPEG files decoded from memory into 32-bit pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/memory_file.h"

// An allocator whose vectors leave the bytes they grow by as they are: the
// decoder writes every row it adds, so clearing them first would be wasted.
template <typename T>
struct UnclearedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <typename U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

// Rows top to bottom without gaps, 4 bytes a pixel: blue, green, red, alpha
// (the memory layout of A8R8G8B8).
struct ImageRecord {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>> pixels;
};

// Decodes the JPEG file at the memory file's position; alpha is 0 in every
// pixel. Multi-scan files are read to the end in buffered-image mode, then
// output once, finished. Empty when libjpeg gives up on the file or warns
// about it (damaged or missing data), when its data ends before the image
// does or a scan of it is missing, when it is larger than 4096×4096 pixels, or
// when it has more than 100 scans.
std::optional<ImageRecord> decode_jpeg(MemoryFile& file);
