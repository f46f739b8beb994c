// SPDX-License-Identifier: Zlib
#include "images.h"

#include <cmath>

#include "paint.h"

// A white blob, brightest in the middle and black at its rim.
std::vector<std::uint8_t> make_sprite() {
    constexpr int kEdge = 32;
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < kEdge; ++y)
        for (int x = 0; x < kEdge; ++x) {
            // The half-pixel offset puts the centre between pixels 15 and 16, so the blob is
            // symmetric; r reaches about 1.37 in the corners.
            const double r = std::hypot(x + 0.5 - kEdge / 2.0, y + 0.5 - kEdge / 2.0) / (kEdge / 2.0);
            // The Gaussian alone is still 0.05 at r = 1, which would leave a faint edge.
            const double v = std::exp(-3.0 * r * r) * (1.0 - paint::smoothstep(0.55, 1.0, r));
            const auto red = static_cast<std::uint16_t>(std::lrint(v * 31.0));
            const auto green = static_cast<std::uint16_t>(std::lrint(v * 63.0));
            const auto blue = static_cast<std::uint16_t>(std::lrint(v * 31.0));
            const auto pixel = static_cast<std::uint16_t>(red << 11 | green << 5 | blue);
            // Low byte first: v = 0.5 packs to 0x8410, stored as 10 84.
            bytes.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        }
    return bytes;
}
