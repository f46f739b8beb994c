// Numbers as the tools take them on their command lines: the whole text, in
// the C locale, nothing before or after.
#pragma once

#include <charconv>
#include <string_view>

template <typename Number>
bool parse_number(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc{} && stop == end;
}
