// SPDX-License-Identifier: Zlib
// Where a frame goes in an area of another size (a window's client area, a
// screen): as large as fits with its aspect kept, centred; rows counted from
// the top, as Windows counts them.
#pragma once

#include "platform/win32.h"

inline RECT fit_frame(int area_width, int area_height, int frame_width, int frame_height) {
    int shown_width = area_width, shown_height = area_height;
    if (static_cast<long long>(area_width) * frame_height > static_cast<long long>(area_height) * frame_width)
        shown_width = static_cast<int>(static_cast<long long>(area_height) * frame_width / frame_height);
    else
        shown_height = static_cast<int>(static_cast<long long>(area_width) * frame_height / frame_width);
    const int left = (area_width - shown_width) / 2, top = (area_height - shown_height) / 2;
    return RECT{left, top, left + shown_width, top + shown_height};
}
