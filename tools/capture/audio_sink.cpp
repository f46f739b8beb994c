/*
 * Mixes music on demand instead of playing it, and stores it as a 16-bit stereo WAV. The sink has
 * the mix function fill as many sample frames as its caller asks for, and first_sample_of_frame
 * tells where in the music a picture's stretch begins. A WavWriter is opened, written to any
 * number of times and then finished: its header first goes out with a length of zero and is
 * rewritten once the length is known.
 */
#include "audio_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerSample = 2;

// Low byte first, whatever the machine's own byte order: 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

std::vector<std::uint8_t> wav_header(int rate, std::uint32_t data_bytes) {
    std::vector<std::uint8_t> header;
    const auto append = [&header](const char* tag) {
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(tag[i]));
    };
    append("RIFF");
    // The 36 bytes between this field and the samples are 4 of WAVE, 24 of the fmt chunk and 8 of
    // the data chunk's head.
    put32(header, 36 + data_bytes);
    append("WAVE");
    append("fmt ");
    put32(header, 16);
    put16(header, 1);  // PCM
    put16(header, kChannels);
    put32(header, static_cast<std::uint32_t>(rate));
    put32(header, static_cast<std::uint32_t>(rate * kChannels * kBytesPerSample));
    put16(header, kChannels * kBytesPerSample);
    put16(header, 8 * kBytesPerSample);
    append("data");
    put32(header, data_bytes);
    return header;
}

std::string reason() { return std::strerror(errno); }

}  // namespace

bool OfflineAudioSink::open(int, MixFunction mix) {
    mix_ = mix;
    running_ = false;
    return true;
}

void OfflineAudioSink::close() {
    mix_ = nullptr;
    running_ = false;
}

void OfflineAudioSink::render(int frames, std::vector<std::int16_t>& samples) {
    // Zeroed first, so that a sink that is not running still gives silence of the full length.
    samples.assign(static_cast<std::size_t>(frames) * kChannels, 0);
    if (running_ && frames > 0) mix_(samples.data(), frames);
}

long long first_sample_of_frame(long long frame, int rate, int fps) {
    const long long scaled = frame * rate;
    const long long quotient = scaled / fps, remainder = scaled % fps;
    // Rounds to the nearest sample, a tie going to the even one, in integers so that no error
    // builds up. At rate 44100 and 1000 fps, frame 5 falls on 220.5 and gives 220, frame 15 on
    // 661.5 and gives 662.
    if (2 * remainder > fps || (2 * remainder == fps && quotient % 2 != 0)) return quotient + 1;
    return quotient;
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::open(const std::string& path, int rate, std::string& error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + path + ": " + reason();
        return false;
    }
    const std::vector<std::uint8_t> header = wav_header(rate, 0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        error = "cannot write " + path + ": " + reason();
        return false;
    }
    rate_ = rate;
    return true;
}

bool WavWriter::write(const std::vector<std::int16_t>& samples, std::string& error) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * kBytesPerSample);
    for (std::int16_t sample : samples) put16(bytes, static_cast<std::uint16_t>(sample));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error = "cannot write the WAV file: " + reason();
        return false;
    }
    data_bytes_ += bytes.size();
    return true;
}

bool WavWriter::finish(std::string& error) {
    // A RIFF file holds at most 4 GiB; longer music is cut there.
    const auto data_bytes = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(data_bytes_, std::numeric_limits<std::uint32_t>::max() - 36));
    const std::vector<std::uint8_t> header = wav_header(rate_, data_bytes);
    const bool written = std::fseek(file_, 0, SEEK_SET) == 0 &&
                         std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    // Closed even when the header failed, and the result counts, since buffered bytes may only be
    // written here. The null below keeps the destructor from closing the file again.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        error = "cannot finish the WAV file: " + reason();
        return false;
    }
    return true;
}
