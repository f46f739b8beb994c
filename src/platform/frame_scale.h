// SPDX-License-Identifier: Zlib
// The show draws in the pixels of its back buffer, 1024×768. A device may
// draw the same frame at another size, S times as large, without the show
// knowing: positions, point sizes and cleared rectangles are multiplied by S,
// as Direct3D draws positions multiplied by S, so pixel i of the large frame
// shows what lies at i / S in the show's pixels. At S = 1 nothing moves.
// Textures are sampled as they are.
#pragma once

#include <algorithm>
#include <string>

#include "platform/d3d8.h"
#include "platform/frame_fit.h"

// Whether the live show draws its frame at the size it is shown at, or at
// its own size, scaled to the screen. A software rasteriser pays for every
// pixel, so there only when asked.
enum class SharpDrawing { on_hardware, always, never };

// Whether a renderer's name (OpenGL's, or a Direct3D adapter's description)
// names a rasteriser that runs on the CPU: Mesa's llvmpipe, softpipe and
// swrast, Chromium's SwiftShader, Windows' WARP and its OpenGL of old.
bool is_software_renderer(const std::string& renderer);

// The largest side a device draws a frame at, whatever the GPU offers.
constexpr int kLargestFrameSide = 4096;

struct FrameScale {
    int show_width = 1, show_height = 1;    // what the show draws in
    int frame_width = 1, frame_height = 1;  // what that is drawn at

    float x() const { return static_cast<float>(frame_width) / static_cast<float>(show_width); }
    float y() const { return static_cast<float>(frame_height) / static_cast<float>(show_height); }
    // Points stay square: by the smaller of the two, which differ only where
    // a frame's sides were rounded apart.
    float points() const { return std::min(x(), y()); }
    bool operator==(const FrameScale&) const = default;
};

// The pixels of the frame whose centres, at i / S, lie in a rectangle of the
// show's pixels: [ceil(x1 · S), ceil(x2 · S)), and so on down.
inline D3DRECT scaled_rect(const D3DRECT& rect, const FrameScale& scale) {
    const auto scaled = [](LONG value, int to, int from) {
        const long long product = static_cast<long long>(value) * to;
        // A quotient rounded up, for either sign.
        return static_cast<LONG>(product >= 0 ? (product + from - 1) / from : -(-product / from));
    };
    return D3DRECT{
        scaled(rect.x1, scale.frame_width, scale.show_width), scaled(rect.y1, scale.frame_height, scale.show_height),
        scaled(rect.x2, scale.frame_width, scale.show_width), scaled(rect.y2, scale.frame_height, scale.show_height)};
}

// The size to draw a frame shown at width × height: that size, or, where a
// side is longer than the largest, the largest frame of its shape within it.
inline void frame_size_within(int& width, int& height, int largest_side) {
    if (width <= largest_side && height <= largest_side) return;
    const RECT within = fit_frame(std::min(width, largest_side), std::min(height, largest_side), width, height);
    width = std::max<int>(within.right - within.left, 1);
    height = std::max<int>(within.bottom - within.top, 1);
}
