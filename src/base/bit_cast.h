// SPDX-License-Identifier: Zlib
// std::bit_cast where the standard library has it; the compiler's own
// builtin (which std::bit_cast is made of) where it does not, as in the
// libc++ of the browser build's toolchain.
#pragma once

#include <version>

#ifdef __cpp_lib_bit_cast

#include <bit>

using std::bit_cast;

#else

#include <type_traits>

template <typename To, typename From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

#endif
