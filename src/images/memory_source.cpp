#include "images/memory_source.h"

#include <algorithm>
#include <cstring>

namespace {

MemorySource& source_of(j_decompress_ptr cinfo) { return *reinterpret_cast<MemorySource*>(cinfo->src); }

// A position the caller left outside the file counts as nothing left.
std::uint32_t bytes_left(const MemoryFile& file) {
    if (file.position < 0 || file.position >= file.size) return 0;
    return static_cast<std::uint32_t>(file.size - file.position);
}

void init_source(j_decompress_ptr) {}

void term_source(j_decompress_ptr) {}

// FALSE is libjpeg's suspension: with the whole file in memory it means the
// data has ended.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    MemorySource& source = source_of(cinfo);
    MemoryFile& file = *source.file;
    const std::uint32_t count = std::min<std::uint32_t>(bytes_left(file), kMemorySourceBufferSize);
    if (count == 0) return FALSE;
    std::memcpy(source.buffer, file.data + file.position, count);
    file.position += static_cast<std::int32_t>(count);
    source.manager.next_input_byte = source.buffer;
    source.manager.bytes_in_buffer = count;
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
    MemoryFile& file = *source_of(cinfo).file;
    const unsigned long beyond = skip - manager.bytes_in_buffer;
    file.position += static_cast<std::int32_t>(std::min<unsigned long>(beyond, bytes_left(file)));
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
        source.buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kMemorySourceBufferSize));
}
