// SPDX-License-Identifier: Zlib
// The show's images, each drawn from code.
#pragma once

#include <cstdint>
#include <vector>

// The picture beside the rays and its mask: 600×768, 3 bytes a pixel (RGB).
struct PictureImages {
    std::vector<std::uint8_t> picture;
    std::vector<std::uint8_t> mask;
};
PictureImages draw_picture();

// The closing picture: 1024×768, RGB.
std::vector<std::uint8_t> draw_background();

// The particle sprite: 32×32 R5G6B5, little-endian words.
std::vector<std::uint8_t> make_sprite();
