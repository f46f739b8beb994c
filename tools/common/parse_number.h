// SPDX-License-Identifier: Zlib
// Numbers as the tools take them on their command lines: the whole text, in
// the C locale, nothing before or after.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

// Where the standard library reads only integers with from_chars (the
// browser build's), strtod reads the rest, held to what from_chars takes: no
// leading space or plus sign, no hexadecimal.
inline bool parse_with_strtod(std::string_view text, double& value) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '+' ||
        text.find_first_of("xX") != std::string_view::npos)
        return false;
    const std::string whole(text);
    char* stop = nullptr;
    value = std::strtod(whole.c_str(), &stop);
    return stop == whole.c_str() + whole.size();
}

template <typename Number>
bool parse_number(std::string_view text, Number& value) {
#ifndef __cpp_lib_to_chars
    if constexpr (std::is_floating_point_v<Number>) {
        return parse_with_strtod(text, value);
    } else
#endif
    {
        const char* end = text.data() + text.size();
        auto [stop, problem] = std::from_chars(text.data(), end, value);
        return problem == std::errc{} && stop == end;
    }
}
