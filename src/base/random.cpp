// SPDX-License-Identifier: Zlib
#include "base/random.h"
#include "base/random_testing.h"

#include <array>

namespace {
constexpr int N = 624;
constexpr int M = 397;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr std::uint32_t kMagnitude[2] = {0u, 0x9908B0DFu};
constexpr int kUnseeded = N + 1;

// Seeded or regenerated words, not yet tempered; random_next scrambles a copy and leaves the
// stored word alone, because regenerate builds on it.
std::array<std::uint32_t, N> state{};
// The state word the next number is made from; N once all are used.
int next_word = kUnseeded;

void regenerate() {
    for (int k = 0; k < N; ++k) {
        std::uint32_t y = (state[k] & kUpperMask) | (state[(k + 1) % N] & kLowerMask);
        // Works in place: from k = 227 on, (k + M) % N wraps to words this pass has already
        // replaced, so the loop must run upwards.
        state[k] = state[(k + M) % N] ^ (y >> 1) ^ kMagnitude[y & 1];
    }
}
}  // namespace

void random_seed(std::uint32_t seed) {
    next_word = N;
    state[0] = seed + 1;
    for (int i = 1; i < N; ++i) state[i] = state[i - 1] * 69069u;
}

int random_next() {
    if (next_word >= N) {
        // random_seed leaves next_word at N, so the seeded words still go through regenerate
        // before one is handed out.
        if (next_word == kUnseeded) random_seed(4357);
        regenerate();
        next_word = 0;
    }
    std::uint32_t y = state[next_word++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return static_cast<int>((y ^ (y >> 18)) & 0x7FFFu);
}

void random_forget_seed() { next_word = kUnseeded; }
