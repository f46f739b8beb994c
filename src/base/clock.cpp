// SPDX-License-Identifier: Zlib
#include "base/clock.h"

#include <cstdint>
#include <limits>

#include "platform/win32.h"

float frame_delta = 0.0f;

namespace {
ClockCount performance_clock;

// The interval in 16.16 seconds, rounded down. Without a counter no time
// passes; an interval of 65536 s or more is held at the largest value.
std::uint32_t fixed_point_interval(std::int64_t difference, std::uint32_t frequency) {
    if (frequency == 0 || difference <= 0) return 0;
    const auto counts = static_cast<std::uint64_t>(difference);
    // (counts × 65536) / frequency, without letting the product overflow.
    std::uint64_t q = counts / frequency * 65536 + counts % frequency * 65536 / frequency;
    return q > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(q);
}
}  // namespace

float clock_advance(ClockCount& clock, std::int64_t now) {
    const std::uint32_t q = fixed_point_interval(now - clock.reference, clock.frequency);
    // Advance by the counts the rounded-down interval stands for, so the
    // remainder is counted in the next tick.
    clock.reference += static_cast<std::int64_t>(std::uint64_t{q} * clock.frequency / 65536);
    return static_cast<float>(q) / 65536.0f;
}

void clock_reset() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    performance_clock = {.frequency = static_cast<std::uint32_t>(frequency.QuadPart), .reference = count.QuadPart};
    frame_delta = 0.0f;
}

void clock_tick() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    frame_delta = clock_advance(performance_clock, now.QuadPart);
}
