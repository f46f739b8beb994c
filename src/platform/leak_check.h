// SPDX-License-Identifier: Zlib
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Reports leaks now (and not again at exit); a leak ends the process.
inline void check_for_leaks_now() { __lsan_do_leak_check(); }
#else
inline void check_for_leaks_now() {}
#endif
