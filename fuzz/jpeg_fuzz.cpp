// SPDX-License-Identifier: Zlib
// Any bytes handed to the decoder: it must end, stay inside the data, and
// either fail or give a whole image with every alpha byte 0.
#include <cstdint>
#include <cstdlib>

#include "images/jpeg_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > INT32_MAX) return 0;
    MemoryFile file{static_cast<std::int32_t>(size), 0, data};
    const std::optional<ImageRecord> image = decode_jpeg(file);
    if (file.position > file.size) std::abort();
    if (!image) return 0;
    if (image->width <= 0 || image->height <= 0 ||
        image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4)
        std::abort();
    for (std::size_t i = 3; i < image->pixels.size(); i += 4)
        if (image->pixels[i] != 0) std::abort();
    return 0;
}
