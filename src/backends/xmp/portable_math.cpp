// SPDX-License-Identifier: Zlib
#include "backends/xmp/portable_math.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Every __float128 operation is one correctly rounded call into libgcc, and
// the tables below are worked out by the compiler with the same rounding, so
// the results depend on nothing but this source. Nothing here calls libm.

namespace {

using quad = __float128;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ln 2 to 164 bits: a part of 49 bits, whose products with exponents (and
// with exponents times a double) are exact, and the rest.
constexpr quad kLn2High = 0x1.62e42fefa39ep-1;
constexpr quad kLn2Rest = quad(0x1.e6af278ece601p-50) + quad(-0x1.a12a17e1979b3p-109);
constexpr quad kLn2 = kLn2High + kLn2Rest;

// ln c for 0.66 < c < 1.34, from ln c = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...)
// with s = (c - 1) / (c + 1), summed from the smallest term up.
constexpr quad series_log(quad c) {
    const quad s = (c - 1) / (c + 1);
    const quad s2 = s * s;
    quad sum = 0;
    for (int k = 40; k >= 0; --k) sum = sum * s2 + quad(1) / (2 * k + 1);
    return 2 * s * sum;
}

// e^r for |r| < 0.7, by its Taylor series.
constexpr quad series_exp(quad r) {
    quad sum = 1;
    for (int n = 40; n >= 1; --n) sum = 1 + sum * r / n;
    return sum;
}

// log: x = 2^e m with 0.75 <= m < 1.5, and m is brought next to 1 by a short
// factor c from a table: ln x = e ln 2 - ln c + ln(mc), where mc is exact
// (53 + 21 bits) and within 0.0054 of 1. Around m = 1 the factor is 1, so a
// result near 0 keeps its precision.
constexpr int kLogSteps = 128;   // table entries per unit of m
constexpr int kLogEntries = 97;  // m from 0.75 to 1.5 in steps of 1/128, ends included

struct LogEntry {
    double factor;
    quad log_of_factor;
};

constexpr std::array<LogEntry, kLogEntries> kLogTable = [] {
    std::array<LogEntry, kLogEntries> table{};
    for (int i = 0; i < kLogEntries; ++i) {
        const quad centre = quad(0.75) + quad(i) / kLogSteps;
        // 1 / centre, cut to 21 significant bits so that m c is exact.
        const double factor = double(static_cast<std::int64_t>(quad(1 << 20) / centre)) / (1 << 20);
        table[i] = {factor, series_log(factor)};
    }
    return table;
}();

// ln(1 + u) for |u| < 0.0054: 2 atanh(s) with s = u / (2 + u), |s| < 2^-8.5,
// to the term s^13 (the next is below 2^-119 of the result).
constexpr int kAtanhTerms = 6;

constexpr std::array<quad, kAtanhTerms + 1> kOddReciprocals = [] {
    std::array<quad, kAtanhTerms + 1> table{};
    for (int k = 0; k <= kAtanhTerms; ++k) table[k] = quad(1) / (2 * k + 1);
    return table;
}();

quad log_near_one(quad u) {
    const quad s = u / (2 + u);
    const quad s2 = s * s;
    quad sum = 0;
    for (int k = kAtanhTerms; k >= 1; --k) sum = sum * s2 + kOddReciprocals[k];
    return 2 * s + 2 * s * s2 * sum;
}

// ln x = exponent ln2High + rest, for finite x > 0.
struct LogParts {
    int exponent;
    quad rest;
};

LogParts log_parts(double x) {
    int exponent = 0;
    if (x < std::numeric_limits<double>::min()) {  // subnormal: made normal, exactly
        x *= 0x1p64;
        exponent = -64;
    }
    // memcpy rather than std::bit_cast, which the browser build's libc++ lacks.
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    exponent += static_cast<int>(bits >> 52) - 1023;
    bits = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1023) << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);                    // 1 <= m < 2
    if (m == 1) return {exponent, exponent * kLn2Rest};  // powers of two, such as libxmp's pow(2, y)
    if (m >= 1.5) {
        m /= 2;
        exponent += 1;
    }
    // (m - 0.75) * 256 is exact; rounding it to the nearest 1/128 picks the entry.
    const int index = (static_cast<int>((m - 0.75) * 2 * kLogSteps) + 1) / 2;
    const LogEntry& entry = kLogTable[index];
    const quad u = quad(m) * entry.factor - 1;
    return {exponent, (exponent * kLn2Rest - entry.log_of_factor) + log_near_one(u)};
}

// exp: t = (64 q + j) ln2/64 + r with |r| <= ln2/128, so e^t = 2^q 2^(j/64) e^r.
constexpr int kExpSteps = 64;

constexpr std::array<quad, kExpSteps> kTwoToSixtyFourths = [] {
    std::array<quad, kExpSteps> table{};
    for (int j = 0; j < kExpSteps; ++j) table[j] = series_exp(j * kLn2 / kExpSteps);
    return table;
}();

constexpr int kExpTerms = 12;  // r^0 to r^11: the next term is below 2^-119

constexpr std::array<quad, kExpTerms> kInverseFactorials = [] {
    std::array<quad, kExpTerms> table{};
    quad factorial = 1;
    for (int n = 0; n < kExpTerms; ++n) {
        if (n > 0) factorial *= n;
        table[n] = 1 / factorial;
    }
    return table;
}();

// 2^q for a q well inside the range of __float128's normal numbers.
quad power_of_two(int q) {
    static_assert(std::endian::native == std::endian::little);
    const std::uint64_t words[2] = {0, std::uint64_t(q + 16383) << 48};
    quad result;
    std::memcpy(&result, words, sizeof result);
    return result;
}

// e^t for t = n ln2High + rest, where n has at most 64 significant bits, so
// that n ln2High is exact and the reduction keeps it apart from the rounded
// rest: results next to a power of two keep their last bits.
quad exp_quad(quad n, quad rest) {
    const quad t = n * kLn2High + rest;
    if (t > 1000) return kInfinity;  // far beyond the largest double
    if (t < -1000) return 0;         // far below half the smallest
    const quad scaled = t * (kExpSteps / kLn2);
    const auto k = static_cast<std::int64_t>(scaled < 0 ? scaled - quad(0.5) : scaled + quad(0.5));
    const quad whole_part = n * kLn2High - quad(k) * (kLn2High / kExpSteps);
    const quad r = (rest - quad(k) * (kLn2Rest / kExpSteps)) + whole_part;
    quad sum = 0;
    for (int i = kExpTerms - 1; i >= 0; --i) sum = sum * r + kInverseFactorials[i];
    const std::int64_t q = k >> 6;  // floor(k / 64)
    return power_of_two(static_cast<int>(q)) * (kTwoToSixtyFourths[k & (kExpSteps - 1)] * sum);
}

bool is_integer(double y) { return std::abs(y) >= 0x1p52 || static_cast<double>(static_cast<std::int64_t>(y)) == y; }

bool is_odd_integer(double y) {
    return std::abs(y) < 0x1p53 && is_integer(y) && (static_cast<std::int64_t>(y) & 1) != 0;
}

// x^y for finite x > 0 and finite y != 0.
double positive_pow(double x, double y) {
    if (x == 1) return 1;
    // Small whole powers by squaring: exact whenever the result fits in
    // __float128, as results that are halfway between two doubles do.
    if (is_integer(y) && std::abs(y) <= 4096) {
        auto n = static_cast<std::int64_t>(std::abs(y));
        quad base = x;
        quad result = 1;
        while (n != 0) {
            if ((n & 1) != 0) result *= base;
            n >>= 1;
            if (n != 0) base *= base;
        }
        return static_cast<double>(y < 0 ? 1 / result : result);
    }
    const LogParts log_x = log_parts(x);
    return static_cast<double>(exp_quad(quad(y) * log_x.exponent, y * log_x.rest));
}

}  // namespace

double portable_pow(double x, double y) {
    if (y == 0) return 1;
    if (x == 1) return 1;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (std::isinf(y)) {
        const double size = std::abs(x);
        if (size == 1) return 1;
        return (size < 1) == (y < 0) ? kInfinity : 0;
    }
    const bool odd = is_odd_integer(y);
    if (x == 0) {
        if (y < 0) return odd ? 1 / x : kInfinity;
        return odd ? x : 0;
    }
    if (std::isinf(x)) {
        if (x > 0) return y < 0 ? 0 : kInfinity;
        if (y < 0) return odd ? -0.0 : 0;
        return odd ? -kInfinity : kInfinity;
    }
    if (x < 0) {
        if (!is_integer(y)) return (x - x) / (x - x);  // NaN, raising the invalid flag
        const double size = positive_pow(-x, y);
        return odd ? -size : size;
    }
    return positive_pow(x, y);
}

double portable_log(double x) {
    if (std::isnan(x)) return x + x;
    if (x < 0) return (x - x) / (x - x);  // NaN, raising the invalid flag
    if (x == 0) return -kInfinity;
    if (std::isinf(x)) return x;
    const LogParts parts = log_parts(x);
    return static_cast<double>(parts.exponent * kLn2High + parts.rest);
}
