// SPDX-License-Identifier: Zlib
#include "encoders/png_writer.h"

#include <libdeflate.h>
#ifdef VELTRANE_PNG_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "encoders/output_file.h"

namespace {

// A fast level: the frames' flat colours and gradients deflate well at any,
// and the PNGs are written while the show renders on the same cores.
constexpr int kDeflateLevel = 1;
#ifdef VELTRANE_PNG_ISAL
constexpr std::size_t kDeflateLevelBytes = ISAL_DEF_LVL1_DEFAULT;
#endif

// The filter type of every row: each byte less the byte above it.
constexpr std::uint8_t kFilterUp = 2;

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Appends a chunk of that type whose data fills `length` bytes from `data_at`
// on (already in place), with its length before and its CRC after.
void close_chunk(std::vector<std::uint8_t>& file, std::size_t length_at, std::size_t length) {
    put32(file, length_at, static_cast<std::uint32_t>(length));
    const std::uint32_t crc = libdeflate_crc32(0, file.data() + length_at + 4, length + 4);
    file.resize(length_at + 8 + length + 4);
    put32(file, length_at + 8 + length, crc);
}

// Appends a chunk's length (filled in by close_chunk) and type; returns where
// the chunk starts.
std::size_t open_chunk(std::vector<std::uint8_t>& file, const char* type) {
    const std::size_t at = file.size();
    file.resize(at + 8);
    for (int i = 0; i < 4; ++i) file[at + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(type[i]);
    return at;
}

// The rows as PNG filters them, from the frame's own format. 32-bit rows
// are filtered as they are turned into RGB, in one pass over the frame.
void filter_rows(const FrameImage& frame, PngWorkspace& work) {
    const std::size_t row_bytes = static_cast<std::size_t>(frame.width) * 3;
    work.rows.resize((row_bytes + 1) * static_cast<std::size_t>(frame.height));
    std::uint8_t* out = work.rows.data();
    if (frame.format != D3DFMT_R5G6B5) {
        for (int y = 0; y < frame.height; ++y) {
            const std::uint8_t* here = frame.row(y);
            const std::uint8_t* above = y > 0 ? frame.row(y - 1) : nullptr;
            *out++ = kFilterUp;
            for (int x = 0; x < frame.width; ++x, here += 4, out += 3) {
                out[0] = static_cast<std::uint8_t>(here[2] - (above ? above[2] : 0));
                out[1] = static_cast<std::uint8_t>(here[1] - (above ? above[1] : 0));
                out[2] = static_cast<std::uint8_t>(here[0] - (above ? above[0] : 0));
                if (above) above += 4;
            }
        }
        return;
    }
    work.above.assign(row_bytes, 0);
    work.here.resize(row_bytes);
    for (int y = 0; y < frame.height; ++y) {
        frame.rgb_row(y, work.here.data());
        *out++ = kFilterUp;
        for (std::size_t i = 0; i < row_bytes; ++i) *out++ = static_cast<std::uint8_t>(work.here[i] - work.above[i]);
        work.above.swap(work.here);
    }
}

// The rows as a zlib stream into the `bound` bytes at out; its length, 0
// when it does not fit.
#ifdef VELTRANE_PNG_ISAL
std::size_t deflate_rows(PngWorkspace& work, std::uint8_t* out, std::size_t bound) {
    work.deflate_level.resize(kDeflateLevelBytes);
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = kDeflateLevel;
    stream.level_buf = work.deflate_level.data();
    stream.level_buf_size = static_cast<std::uint32_t>(work.deflate_level.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = work.rows.data();
    stream.avail_in = static_cast<std::uint32_t>(work.rows.size());
    stream.next_out = out;
    stream.avail_out = static_cast<std::uint32_t>(bound);
    return isal_deflate_stateless(&stream) == COMP_OK ? stream.total_out : 0;
}

// At worst the rows go in stored blocks, 5 bytes more for every 65,535, and
// the zlib stream adds 6: with room to spare.
std::size_t deflate_bound(const PngWorkspace& work) { return work.rows.size() + work.rows.size() / 8192 + 1024; }
#else
std::size_t deflate_rows(PngWorkspace& work, std::uint8_t* out, std::size_t bound) {
    return libdeflate_zlib_compress(work.compressor.get(), work.rows.data(), work.rows.size(), out, bound);
}

std::size_t deflate_bound(const PngWorkspace& work) {
    return libdeflate_zlib_compress_bound(work.compressor.get(), work.rows.size());
}
#endif

bool encode(const FrameImage& frame, PngWorkspace& work) {
#ifndef VELTRANE_PNG_ISAL
    if (!work.compressor) work.compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
    if (!work.compressor) return false;
#endif
    filter_rows(frame, work);
    std::vector<std::uint8_t>& file = work.file;
    file.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});

    const std::size_t header = open_chunk(file, "IHDR");
    file.resize(header + 8 + 13);
    put32(file, header + 8, static_cast<std::uint32_t>(frame.width));
    put32(file, header + 12, static_cast<std::uint32_t>(frame.height));
    // 8 bits a channel, RGB, deflate, adaptive filtering, no interlacing.
    const std::uint8_t rest[] = {8, 2, 0, 0, 0};
    std::copy(std::begin(rest), std::end(rest), file.begin() + static_cast<std::ptrdiff_t>(header + 16));
    close_chunk(file, header, 13);

    const std::size_t data = open_chunk(file, "IDAT");
    const std::size_t bound = deflate_bound(work);
    file.resize(data + 8 + bound);
    const std::size_t deflated = deflate_rows(work, file.data() + data + 8, bound);
    if (deflated == 0) return false;
    close_chunk(file, data, deflated);

    close_chunk(file, open_chunk(file, "IEND"), 0);
    return true;
}

}  // namespace

void PngWorkspace::CompressorDeleter::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

bool write_png(const std::string& path, const FrameImage& frame, PngWorkspace& work, std::string& error,
               bool* replaced) {
    if (!encode(frame, work)) {
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    PendingFile file;
    const bool written = file.create(path, false, error, Replace::RegularFile) &&
                         file.write(work.file.data(), work.file.size(), error) && file.commit(error);
    if (replaced) *replaced = file.replaced();
    return written;
}
