# SPDX-License-Identifier: Zlib
# Writes OUTPUT, a C++ source holding the bytes of INPUT followed by their
# count (32-bit little-endian), as assets::SYMBOL.
file(READ ${INPUT} hex HEX)
file(SIZE ${INPUT} size)
math(EXPR b0 "${size} & 255" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b1 "(${size} >> 8) & 255" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b2 "(${size} >> 16) & 255" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b3 "(${size} >> 24) & 255" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}
"// Generated from src/assets/${name} at build time; do not edit.
#include \"assets/assets.h\"

namespace assets {
namespace {
alignas(4) const unsigned char ${SYMBOL}_bytes[] = {
${bytes}
${b0},${b1},${b2},${b3}};
}  // namespace

const EmbeddedFile ${SYMBOL}{${SYMBOL}_bytes, ${size}u};

}  // namespace assets
")
