// SPDX-License-Identifier: Zlib
#include "images/memory_source.h"

namespace {

MemorySource& source_of(j_decompress_ptr cinfo) { return *reinterpret_cast<MemorySource*>(cinfo->src); }

void init_source(j_decompress_ptr) {}

void term_source(j_decompress_ptr) {}

// FALSE is libjpeg's suspension: with the whole file in memory it means the
// data has ended.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    MemorySource& source = source_of(cinfo);
    const std::int32_t count = memory_file_read(*source.file, source.buffer, kMemorySourceBufferSize);
    if (count == 0) return FALSE;
    source.manager.next_input_byte = source.buffer;
    source.manager.bytes_in_buffer = static_cast<std::size_t>(count);
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& manager = source_of(cinfo).manager;
    const auto skip = static_cast<unsigned long>(count);
    if (skip <= manager.bytes_in_buffer) {
        manager.next_input_byte += skip;
        manager.bytes_in_buffer -= skip;
        return;
    }
    // Stops at the end of the file, so the next refill finds no data instead
    // of reading past it.
    memory_file_skip(*source_of(cinfo).file, skip - manager.bytes_in_buffer);
    manager.next_input_byte += manager.bytes_in_buffer;
    manager.bytes_in_buffer = 0;
}

}  // namespace

void memory_source_attach(j_decompress_ptr cinfo, MemorySource& source, MemoryFile& file) {
    cinfo->src = &source.manager;
    source.manager.next_input_byte = nullptr;
    source.manager.bytes_in_buffer = 0;
    source.manager.init_source = init_source;
    source.manager.fill_input_buffer = fill_input_buffer;
    source.manager.skip_input_data = skip_input_data;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = term_source;
    source.file = &file;
    if (!source.buffer)
        source.buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                        JPOOL_PERMANENT, kMemorySourceBufferSize));
}
