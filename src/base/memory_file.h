// SPDX-License-Identifier: Zlib
// An embedded file read as if from disk: the music's file callbacks and the
// JPEG source both read through one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

struct MemoryFile {
    std::int32_t size;      // bytes
    std::int32_t position;  // bytes from the start
    const unsigned char* data;
};

// Where reading starts: a position before the start of the file counts as the
// start.
inline std::int32_t memory_file_start(const MemoryFile& file) { return std::max(file.position, 0); }

// The bytes from there to the end; none at or past the end.
inline std::int32_t memory_file_left(const MemoryFile& file) {
    return std::max(file.size - memory_file_start(file), 0);
}

// Copies up to length bytes into buffer (nothing for a length of 0 or less)
// and moves the position past them; the count copied.
inline std::int32_t memory_file_read(MemoryFile& file, void* buffer, std::int64_t length) {
    const std::int32_t start = memory_file_start(file);
    const auto count = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, memory_file_left(file)));
    if (count > 0) std::memcpy(buffer, file.data + start, static_cast<std::size_t>(count));
    file.position = start + count;
    return count;
}

// Moves the position on by count bytes, stopping at the end.
inline void memory_file_skip(MemoryFile& file, std::uint64_t count) {
    const std::int32_t start = memory_file_start(file);
    file.position = start + static_cast<std::int32_t>(std::min<std::uint64_t>(count, memory_file_left(file)));
}
