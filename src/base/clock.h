// SPDX-License-Identifier: Zlib
// The frame clock: seconds since the previous frame, measured in 16.16 fixed
// point against the performance counter, the remainder carried forward.
#pragma once

#include <cstdint>

// Seconds of the last measured interval, a whole multiple of 1/65536.
extern float frame_delta;

void clock_reset();
void clock_tick();

// The clock's arithmetic on a count of its own: the counter's frequency (its
// low 32 bits, as the clock uses it) and the count up to which time has been
// handed out. clock_tick is clock_advance on the performance counter.
struct ClockCount {
    std::uint32_t frequency = 0;
    std::int64_t reference = 0;
};

// Measures the interval from the reference up to the count `now`, moves the
// reference on by what the interval rounded down to 1/65536 s stands for,
// and returns that interval in seconds.
float clock_advance(ClockCount& clock, std::int64_t now);
