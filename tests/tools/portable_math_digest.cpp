// SPDX-License-Identifier: Zlib
// Prints a digest of portable_pow and portable_log over a few hundred
// thousand arguments: libxmp's pitches, random bases and exponents, random
// doubles near 1 and everywhere. Built for two machines, it must print the
// same lines on both (tests/portable_math_on_web.sh). Arguments come from
// raw bits only: the standard library's distributions differ between
// libraries.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "backends/xmp/portable_math.h"

namespace {

std::uint64_t state = 0x5eed;

std::uint64_t next_bits() {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

double from_bits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// A double in [1, 2) times 2^e, from random bits.
double scaled(int e) { return from_bits((next_bits() >> 12) | (std::uint64_t(1023 + e) << 52)); }

struct Digest {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a over the results' bits
    long count = 0;
    void add(double result) {
        std::uint64_t bits;
        std::memcpy(&bits, &result, sizeof bits);
        for (int i = 0; i < 8; ++i) hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3u;
        ++count;
    }
    void print(const char* name) const {
        std::printf("%s: %ld results, digest %016llx\n", name, count, static_cast<unsigned long long>(hash));
    }
};

}  // namespace

int main() {
    Digest pitches;
    for (int i = -20000; i <= 20000; ++i) pitches.add(portable_pow(2, i / 768.0));
    pitches.print("pow(2, note)");

    Digest powers;
    for (int i = 0; i < 100000; ++i) {
        const double x = scaled(i % 60 - 30);
        const double y = (scaled(0) - 1.5) * (i % 3 == 0 ? 1200 : 80);
        powers.add(portable_pow(x, y));
        powers.add(portable_pow(-x, static_cast<double>(static_cast<long long>(y))));
    }
    powers.print("pow(x, y)");

    Digest logs;
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = next_bits() >> 1;
        const double x = from_bits(bits);
        if (x > 0 && x < 1e308) logs.add(portable_log(x));
        logs.add(portable_log(1 + (scaled(-(i % 50) - 6) - 1.5)));
    }
    logs.print("log(x)");
    return 0;
}
