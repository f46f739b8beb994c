// SPDX-License-Identifier: Zlib
// libxmp, as the build links it, works out its pitches with our pow and log
// (src/backends/xmp/libxmp_math.h) and never with the C library's, which
// round differently on each host. This program defines the two itself,
// counting the calls, and plays the show's module with libxmp's two
// frequency tables: the linear one, which takes pow, and the Amiga one, which
// bends its periods with log as well.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "assets/assets.h"
#include "backends/xmp/portable_math.h"

namespace {

int pow_calls = 0;
int log_calls = 0;

}  // namespace

double portable_pow(double x, double y) {
    ++pow_calls;
    return std::pow(x, y);
}

double portable_log(double x) {
    ++log_calls;
    return std::log(x);
}

namespace {

struct Calls {
    int pow;
    int log;
};

// The calls made while the module loads and plays its first seconds.
Calls calls_playing(const std::vector<unsigned char>& module) {
    pow_calls = log_calls = 0;
    xmp_context context = xmp_create_context();
    EXPECT_EQ(xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())), 0);
    EXPECT_EQ(xmp_start_player(context, 44100, 0), 0);
    for (int frame = 0; frame < 200; ++frame) xmp_play_frame(context);
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return {pow_calls, log_calls};
}

TEST(LibxmpMath, PitchesComeFromOurPowAndLog) {
    std::vector<unsigned char> module(assets::module_xm.bytes, assets::module_xm.bytes + assets::module_xm.size);
    const Calls linear = calls_playing(module);
    EXPECT_GT(linear.pow, 0) << "libxmp calls another pow than ours";

    constexpr std::size_t kFlags = 74;  // in the XM header; bit 0: the linear table
    ASSERT_GT(module.size(), kFlags);
    module[kFlags] &= ~1;
    const Calls amiga = calls_playing(module);
    EXPECT_GT(amiga.pow, 0) << "libxmp calls another pow than ours";
    EXPECT_GT(amiga.log, 0) << "libxmp calls another log than ours";
}

}  // namespace
