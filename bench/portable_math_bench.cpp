// SPDX-License-Identifier: Zlib
// Measures, rather than tests: nanoseconds per call of our pow and log, beside
// the C library's, on the arguments libxmp gives pow (2 to the power of a
// pitch) and on arbitrary ones.
//   veltrane_portable_math_bench
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

#include "backends/xmp/portable_math.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 200000;

volatile double sink;  // takes the results, so the calls are not left out

// Nanoseconds per call of function over kCalls arguments made by argument(i).
template <typename Function, typename Argument>
double ns_per_call(Function function, Argument argument) {
    double sum = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) sum += function(argument(i));
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;
    sink = sum;
    return ns;
}

}  // namespace

int main() {
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    auto* c_pow = libm ? reinterpret_cast<double (*)(double, double)>(dlsym(libm, "pow")) : nullptr;
    auto* c_log = libm ? reinterpret_cast<double (*)(double)>(dlsym(libm, "log")) : nullptr;
    if (c_pow == nullptr || c_log == nullptr) {
        std::fprintf(stderr, "libm.so.6 not found\n");
        return 1;
    }
    const auto pitch = [](int i) { return (i % 12800 - 6400) / 768.0; };
    const auto base = [](int i) { return 0.001 + i * 0.37; };
    std::printf("pow(2, pitch): ours %.0f ns, C library %.0f ns\n",
                ns_per_call([](double y) { return portable_pow(2, y); }, pitch),
                ns_per_call([&](double y) { return c_pow(2, y); }, pitch));
    std::printf("pow(x, 0.3):   ours %.0f ns, C library %.0f ns\n",
                ns_per_call([](double x) { return portable_pow(x, 0.3); }, base),
                ns_per_call([&](double x) { return c_pow(x, 0.3); }, base));
    std::printf("log(x):        ours %.0f ns, C library %.0f ns\n", ns_per_call(portable_log, base),
                ns_per_call(c_log, base));
}
