// SPDX-License-Identifier: Zlib
// libjpeg's source manager over a memory file.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include "base/memory_file.h"

constexpr unsigned kMemorySourceBufferSize = 4096;

// libjpeg reaches the manager through cinfo->src; the two fields after it are
// how the callbacks find the file and the buffer they copy into.
struct MemorySource {
    jpeg_source_mgr manager;
    MemoryFile* file;
    JOCTET* buffer;
};

// Makes cinfo read file through source, at most 4,096 bytes a refill. The
// buffer comes from cinfo's permanent pool unless source already has one, so
// it goes away with the decompression record.
void memory_source_attach(j_decompress_ptr cinfo, MemorySource& source, MemoryFile& file);
