// SPDX-License-Identifier: Zlib
// MT19937 with the old multiplicative seeding, handing out 15-bit numbers.
#pragma once

#include <cstdint>

void random_seed(std::uint32_t seed);
// 0 to 32767.
int random_next();
