// A file that lies whole in memory, read from a position that moves on.
#pragma once

#include <cstdint>

struct MemoryFile {
    std::uint32_t size;
    std::uint32_t position;
    const unsigned char* data;
};
