// SPDX-License-Identifier: Zlib
// 16-bit stereo PCM into a WAV file, made whole under a temporary name (see
// output_file.h). Its header is kept up to date as it grows, about once a
// second, so that the file on disk plays whatever ends the process, and it
// counts only the bytes that reached the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoders/output_file.h"

class WavWriter {
public:
    // Makes the file, with its header, beside path; false with the reason.
    // replace: what finish does with a file of that name (see output_file.h).
    bool open(const std::string& path, int rate, std::string& error, Replace replace = Replace::Never);
    bool write(const std::vector<std::int16_t>& samples, std::string& error);
    // Brings the header up to date and gives the file its name (keep), or
    // removes it; false with the reason when the header cannot be written.
    bool finish(bool keep, std::string& error);

    // The header for that many bytes of samples.
    static std::vector<std::uint8_t> header(int rate, std::uint64_t data_bytes);

private:
    bool write_header(std::string& error);

    PendingFile file_;
    std::uint64_t header_bytes_ = 0;  // the bytes of samples the header counts
    int rate_ = 0;
};
