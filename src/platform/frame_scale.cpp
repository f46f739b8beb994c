// SPDX-License-Identifier: Zlib
#include "platform/frame_scale.h"

#include <cctype>

// Looks for each name as a substring of a lower-cased copy, so "Mesa LLVMpipe" matches whatever
// surrounds the name; an empty string gives false.
bool is_software_renderer(const std::string& renderer) {
    std::string lower = renderer;
    // tolower is undefined for negative values other than EOF, which a non-ASCII char can be;
    // hence the unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name :
         {"llvmpipe", "softpipe", "swrast", "swiftshader", "software", "basic render", "gdi generic"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}
