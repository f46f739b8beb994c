// SPDX-License-Identifier: Zlib
// Text between Windows' UTF-16 and the UTF-8 every string of the capture
// holds.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// UTF-8 of the UTF-16 text, or nothing when it is not valid UTF-16 (a
// surrogate without its pair).
std::optional<std::string> utf8_of(const std::wstring& text);

// The system's description of an error code from GetLastError.
std::string windows_reason(DWORD error);
