// SPDX-License-Identifier: Zlib
// The tune: eleven patterns of four channels (drums, bass, harmony, lead).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int kChannels = 4;
constexpr std::uint8_t kKeyOff = 97;

// One channel of one row, as XM stores it; 0 means the field is empty.
struct Cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;  // volume column: 0x10 + 0..64 sets the volume
    std::uint8_t effect = 0;
    std::uint8_t param = 0;

    bool empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
};

struct Pattern {
    std::vector<std::array<Cell, kChannels>> rows;
};

// Instrument numbers, as the patterns use them.
enum Instrument : std::uint8_t {
    kKick = 1,
    kSnare,
    kClosedHat,
    kOpenHat,
    kCrashKick,
    kBass,
    kPluck,
    kPad,
    kLead,
};

// Patterns 0–10, in the order the order list names them.
std::vector<Pattern> compose_song();
