// SPDX-License-Identifier: Zlib
#include "encoders/wav_writer.h"

#include <algorithm>
#include <limits>

namespace {

// Music goes out as a 44-byte header followed by little-endian samples. open() writes a header
// that counts no samples, write() appends and now and then has write_header() rewrite it from the
// file's byte count, and finish() does so once more before the file gets its name. open() must
// come first, as it sets the rate that later headers use.
constexpr int kChannels = 2;
constexpr int kBytesPerSample = 2;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// 12 bytes up to "WAVE", 24 of format and 8 before the samples. It must match what header()
// appends, since sample bytes are counted from here.
constexpr std::size_t kHeaderBytes = 44;

}  // namespace

std::vector<std::uint8_t> WavWriter::header(int rate, std::uint64_t data_bytes) {
    // A RIFF file holds at most 4 GiB; longer music is cut there. The count
    // holds whole stereo samples only.
    const auto size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(data_bytes, std::numeric_limits<std::uint32_t>::max() - 36) /
                                   (kChannels * kBytesPerSample) * (kChannels * kBytesPerSample));
    std::vector<std::uint8_t> bytes;
    const auto append = [&bytes](const char* tag) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(tag[i]));
    };
    append("RIFF");
    // Leaves out the tag and this field itself: 44 - 8 = 36. The cap on size keeps the sum within
    // 32 bits.
    put32(bytes, 36 + size);
    append("WAVE");
    append("fmt ");
    put32(bytes, 16);
    put16(bytes, 1);  // PCM
    put16(bytes, kChannels);
    put32(bytes, static_cast<std::uint32_t>(rate));
    put32(bytes, static_cast<std::uint32_t>(rate * kChannels * kBytesPerSample));
    put16(bytes, kChannels * kBytesPerSample);
    put16(bytes, 8 * kBytesPerSample);
    append("data");
    put32(bytes, size);
    return bytes;
}

bool WavWriter::open(const std::string& path, int rate, std::string& error, Replace replace) {
    rate_ = rate;
    header_bytes_ = 0;
    const std::vector<std::uint8_t> bytes = header(rate, 0);
    return file_.create(path, true, error, replace) && file_.write(bytes.data(), bytes.size(), error);
}

bool WavWriter::write(const std::vector<std::int16_t>& samples, std::string& error) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * kBytesPerSample);
    for (std::int16_t sample : samples) put16(bytes, static_cast<std::uint16_t>(sample));
    const bool written = file_.write(bytes.data(), bytes.size(), error);
    // About a second of music since the header was last written.
    const std::uint64_t second = static_cast<std::uint64_t>(rate_) * kChannels * kBytesPerSample;
    // At 44100 samples a second the step is 176400 bytes. A failed write updates the header too,
    // and its own error is the one reported.
    if (file_.bytes_written() - kHeaderBytes >= header_bytes_ + second || !written) {
        std::string header_error;
        if (!write_header(header_error) && written) {
            error = header_error;
            return false;
        }
    }
    return written;
}

bool WavWriter::write_header(std::string& error) {
    const std::uint64_t data_bytes = file_.bytes_written() - kHeaderBytes;
    const std::vector<std::uint8_t> bytes = header(rate_, data_bytes);
    if (!file_.write_at_start(bytes.data(), bytes.size(), error)) return false;
    // Set only on success, so after a failed attempt the next write() tries again.
    header_bytes_ = data_bytes;
    return true;
}

bool WavWriter::finish(bool keep, std::string& error) {
    if (!keep) {
        file_.discard();
        return true;
    }
    // The header comes first, so that only a file with its final count gets the name.
    if (write_header(error) && file_.commit(error)) return true;
    file_.discard();
    return false;
}
