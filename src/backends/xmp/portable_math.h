// SPDX-License-Identifier: Zlib
#pragma once

// pow() and log() that give the same double on every machine.
//
// libxmp works out every voice's pitch with pow() and a few values with
// log(). The C libraries round these differently (MinGW-w64's and glibc's
// differ in about one result in a thousand, and glibc picks its code by CPU
// at run time), and a pitch one bit apart mixes to different samples, so the
// same module sounded slightly different on each. These work in __float128,
// which GCC does in software, operation for operation alike everywhere, far
// more precisely than a double holds, and round to double once: correctly
// rounded but in astronomically rare cases.
//
// libxmp is built from its source on every host with pow and log renamed to
// these (libxmp_math.h, scripts/static-deps.sh), so only libxmp calls them:
// the rest of the process keeps its C library's. Special values are those of
// C's pow and log.
#ifdef __cplusplus
extern "C" {
#endif
double portable_pow(double x, double y);
double portable_log(double x);
#ifdef __cplusplus
}
#endif
