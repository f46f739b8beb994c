// SPDX-License-Identifier: Zlib
#include "core/windows_text.h"

std::optional<std::string> utf8_of(const std::wstring& text) {
    // WideCharToMultiByte fails for a length of zero, which would make empty text look invalid.
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // The first call only measures: a single é is one UTF-16 unit but needs 2 bytes. With the
    // length passed explicitly, no terminator is counted.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string windows_reason(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(message, length) : L"";
    // FormatMessageW allocated this buffer, so it is freed here once copied; after a failure the
    // pointer is still null, which LocalFree accepts.
    LocalFree(message);
    // The system ends its sentences with a full stop and a line break.
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    const std::optional<std::string> said = utf8_of(text);
    // An error without a description, or with nothing left after the trimming, is given by number:
    // 5 becomes "error 5".
    return said && !said->empty() ? *said : "error " + std::to_string(error);
}
