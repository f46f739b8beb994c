// SPDX-License-Identifier: Zlib
// The module's instruments, synthesized as 8-bit samples. Drums are made at
// the rate their relative note plays C-4 at; pitched loops hold whole cycles.
#pragma once

#include <cstdint>
#include <vector>

struct Tuning {
    int relative_note;
    int finetune;  // 1/128 of a semitone
};

// The relative note and finetune that make a loop of this many samples per
// cycle sound at the pitch of the note it is played at.
Tuning tuning_for_cycle(int samples_per_cycle);

std::vector<std::int8_t> make_kick(int relative_note, int length);
std::vector<std::int8_t> make_snare(int relative_note, int length);
std::vector<std::int8_t> make_hat(int relative_note, int length, double decay_seconds);
std::vector<std::int8_t> make_crash_kick(int relative_note, int length);
std::vector<std::int8_t> make_bass(int samples_per_cycle, int cycles);
std::vector<std::int8_t> make_pluck(int samples_per_cycle, int cycles);
std::vector<std::int8_t> make_detuned_saws(int length, const std::vector<int>& cycles, int harmonics, double softness);
std::vector<std::int8_t> make_lead(int length, int cycles);

// XM keeps each sample as the difference from the one before.
std::vector<std::uint8_t> delta_encode(const std::vector<std::int8_t>& samples);
