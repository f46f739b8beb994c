// SPDX-License-Identifier: Zlib
// For tests: the generator as the process starts it.
#pragma once

// Forgets any seed, so the next number seeds the generator itself.
void random_forget_seed();
