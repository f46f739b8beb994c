// An embedded file read as if from disk: the music's file callbacks and the
// JPEG source both read through one.
#pragma once

#include <cstdint>

struct MemoryFile {
    std::int32_t size;      // bytes
    std::int32_t position;  // bytes from the start
    const unsigned char* data;
};
