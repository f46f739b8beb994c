// SPDX-License-Identifier: Zlib
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "backends/xmp/portable_math.h"

// Our pow and log are checked against the C library's own, looked up in libm.
namespace {

using Pow = double (*)(double, double);
using Log = double (*)(double);

struct CLibrary {
    Pow pow = nullptr;
    Log log = nullptr;
};

CLibrary c_library() {
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (libm == nullptr) return {};
    return {reinterpret_cast<Pow>(dlsym(libm, "pow")), reinterpret_cast<Log>(dlsym(libm, "log"))};
}

// Doubles of one sign in order map to consecutive integers, so the
// difference is the distance in units in the last place.
std::int64_t ulps_apart(double a, double b) {
    const auto ordered = [](double d) {
        const auto bits = std::bit_cast<std::int64_t>(d);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t difference = ordered(a) - ordered(b);
    return difference < 0 ? -difference : difference;
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMin = std::numeric_limits<double>::min();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

// Only libxmp calls ours (tests/libxmp_math_test.cpp): a call to pow or log
// from any other library of the process (Mesa's, SDL's) or from the program
// still reaches the C library, which gives another last bit than ours here.
TEST(PortableMath, TheProcessKeepsTheCLibrarysPowAndLog) {
    const CLibrary c = c_library();
    ASSERT_NE(c.pow, nullptr);
    ASSERT_NE(c.log, nullptr);
    const double pitch = -0x1.eb55555555555p+3;  // one that libxmp asks 2 to the power of
    const double x = 0x1.f024a68a2659bp-7;
    ASSERT_FALSE(same(c.pow(2, pitch), portable_pow(2, pitch)));
    ASSERT_FALSE(same(c.log(x), portable_log(x)));
    // What a library's call finds: the first definition in the process.
    const auto found_pow = reinterpret_cast<Pow>(dlsym(RTLD_DEFAULT, "pow"));
    const auto found_log = reinterpret_cast<Log>(dlsym(RTLD_DEFAULT, "log"));
    ASSERT_NE(found_pow, nullptr);
    ASSERT_NE(found_log, nullptr);
    EXPECT_TRUE(same(found_pow(2, pitch), c.pow(2, pitch))) << "the process has a pow of its own";
    EXPECT_TRUE(same(found_log(x), c.log(x))) << "the process has a log of its own";
}

TEST(PortableMath, PowGivesTheCLibrarysSpecialValues) {
    const CLibrary c = c_library();
    ASSERT_NE(c.pow, nullptr);
    // Every pair of these: signed zeros and infinities, NaN, one, odd, even
    // and fractional exponents, subnormals, overflow and underflow.
    const std::vector<double> values = {0.0,    -0.0,    1.0,        -1.0,       0.5,           -0.5,   2.0,
                                        -2.0,   3.0,     -3.0,       2.5,        -2.5,          0.75,   kInf,
                                        -kInf,  kNaN,    kMax,       -kMax,      kMin,          -kMin,  kTiny,
                                        -kTiny, 1e300,   -1e300,     1075.0,     -1075.0,       1074.5, -1074.5,
                                        0x1p53, -0x1p53, 0x1p53 + 2, 0x1p52 + 1, -(0x1p52 + 1), 4097.0, -4097.0};
    for (double x : values) {
        for (double y : values) {
            const double ours = portable_pow(x, y);
            const double theirs = c.pow(x, y);
            // Ordinary results may be a unit in the last place apart where the C
            // library rounds the wrong way (see the test below).
            const bool ordinary = std::isnormal(ours) && std::isnormal(theirs) && ulps_apart(ours, theirs) <= 1;
            EXPECT_TRUE(same(ours, theirs) || ordinary)
                << "pow(" << x << ", " << y << ") = " << ours << ", not " << theirs;
        }
    }
}

TEST(PortableMath, PowRoundsResultsAtAndNextToHalfwayCorrectly) {
    const struct {
        double x, y, expected;
    } cases[] = {
        {0x1p27 - 1, 2, 0x1.ffffff8p+53},  // (2^27 - 1)^2 = 2^54 - 2^28 + 1, halfway: to the even side
        {2, -1075, 0},                     // halfway between 0 and the smallest subnormal
        {-0.5, 1075, -0.0},
        {2, -1074, kTiny},
        // 2^1024 (1 - 2^-53) to the power 1/2, a hair above halfway
        {kMax, 0.5, 0x1.fffffffffffffp+511},
        // 2^130 (1 + 2.5 2^-52 + 1.875 2^-104 + ...), a hair above halfway (glibc rounds it down)
        {0x1p52 + 1, 2.5, 0x1.0000000000003p+130},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same(portable_pow(c.x, c.y), c.expected)) << "pow(" << c.x << ", " << c.y << ")";
    }
}

TEST(PortableMath, LogGivesTheCLibrarysSpecialValues) {
    const CLibrary c = c_library();
    ASSERT_NE(c.log, nullptr);
    for (double x : {0.0, -0.0, -1.0, -kTiny, -kInf, kInf, kNaN, 1.0, 2.0, 0.5, kMax, kMin, kTiny, 3 * kTiny,
                     kMin - kTiny, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0)}) {
        EXPECT_TRUE(same(portable_log(x), c.log(x)))
            << "log(" << x << ") = " << portable_log(x) << ", not " << c.log(x);
    }
}

// Random doubles whose bits are spread evenly: every exponent equally often.
double random_positive_double(std::mt19937_64& random) {
    for (;;) {
        const double x = std::bit_cast<double>(random() >> 1);
        if (std::isfinite(x) && x > 0) return x;
    }
}

TEST(PortableMath, WithinOneUlpOfTheCLibrary) {
    const CLibrary c = c_library();
    ASSERT_NE(c.pow, nullptr);
    std::mt19937_64 random(2024);
    // The pitches libxmp asks for: 2 to the power of a note in 1/64ths of a
    // semitone, over the whole range of notes and far beyond.
    for (int i = -20000; i <= 20000; ++i) {
        const double y = i / 768.0;
        ASSERT_LE(ulps_apart(portable_pow(2, y), c.pow(2, y)), 1) << "pow(2, " << y << ")";
    }
    // Any base to exponents of either sign, results from subnormal to huge.
    std::uniform_real_distribution<double> exponent(-40, 40);
    for (int i = 0; i < 100000; ++i) {
        const double x =
            std::ldexp(std::uniform_real_distribution<double>(1, 2)(random), static_cast<int>(i % 60) - 30);
        const double y = exponent(random) * (i % 3 == 0 ? 30 : 1);
        ASSERT_LE(ulps_apart(portable_pow(x, y), c.pow(x, y)), 1) << "pow(" << x << ", " << y << ")";
        const double negative = -std::round(x);
        const double whole = std::round(y);
        ASSERT_LE(ulps_apart(portable_pow(negative, whole), c.pow(negative, whole)), 1)
            << "pow(" << negative << ", " << whole << ")";
    }
    for (int i = 0; i < 100000; ++i) {
        const double x = random_positive_double(random);
        ASSERT_LE(ulps_apart(portable_log(x), c.log(x)), 1) << "log(" << x << ")";
        // Near 1, where a logarithm loses most to cancellation.
        const double near_one = 1 + std::ldexp(exponent(random), -static_cast<int>(i % 50) - 6);
        ASSERT_LE(ulps_apart(portable_log(near_one), c.log(near_one)), 1) << "log(" << near_one << ")";
    }
}

}  // namespace
