// SPDX-License-Identifier: Zlib
#include "backends/windows/frame_placement.h"

#include <algorithm>
#include <cmath>

FramePlacement place_frame(int client_width, int client_height, const RECT& shown, int show_width, int show_height,
                           int back_buffer_width, int back_buffer_height, bool sharp) {
    // An empty client area or shown rectangle counts as one pixel, which keeps zero out of the
    // divisors below.
    client_width = std::max(client_width, 1);
    client_height = std::max(client_height, 1);
    const int shown_width = std::max<int>(shown.right - shown.left, 1);
    const int shown_height = std::max<int>(shown.bottom - shown.top, 1);
    // Back-buffer pixels per pixel of the client area, each way.
    double x = sharp ? 1.0 : static_cast<double>(show_width) / shown_width;
    double y = sharp ? 1.0 : static_cast<double>(show_height) / shown_height;
    // One factor for both directions keeps the shape, and the 1.0 means it only shrinks. Unsharp,
    // a 1024×768 show at 1440×1080 in a 1920×1080 client needs 1365×768; a 1024×768 back buffer
    // gives 0.75, so 1024×576 is presented, with a 768×576 frame at left 128.
    const double within =
        std::min({1.0, back_buffer_width / (client_width * x), back_buffer_height / (client_height * y)});
    x *= within;
    y *= within;
    const auto at = [](double value) { return static_cast<int>(std::lrint(value)); };

    FramePlacement placement;
    // The back buffer must be at least 1×1: std::clamp is undefined when its upper bound is below
    // its lower.
    placement.area_width = std::clamp(at(client_width * x), 1, back_buffer_width);
    placement.area_height = std::clamp(at(client_height * y), 1, back_buffer_height);
    // Stopping one pixel short of the area's edge leaves the frame's size, clamped next to what
    // remains, room for at least 1.
    placement.left = std::clamp(at(shown.left * x), 0, placement.area_width - 1);
    placement.top = std::clamp(at(shown.top * y), 0, placement.area_height - 1);
    placement.frame =
        FrameScale{show_width, show_height, std::clamp(at(shown_width * x), 1, placement.area_width - placement.left),
                   std::clamp(at(shown_height * y), 1, placement.area_height - placement.top)};
    return placement;
}
