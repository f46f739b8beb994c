// SPDX-License-Identifier: Zlib
// Where a device in a window draws the show's frame in its back buffer, and
// what of the back buffer it presents. The whole client area is presented,
// every frame, from a part of the back buffer of the client area's shape: the
// frame where the window shows it, and black bars around it, which Direct3D
// draws like the frame. (Presenting into the frame's rectangle alone leaves
// the bars to the system, and under Wine, whose Direct3D presents through an
// OpenGL drawable over the whole client area, a bar keeps an earlier frame
// when the window grows. Presenting into a child window of the frame's size
// does not do under Wine either: its child windows have no drawable of their
// own to present into.)
//
// Drawn sharp, the frame has the size it is shown at, and the part presented
// the client area's size, so every pixel is presented as it was drawn.
// Otherwise the frame has the show's own size, and the part presented the
// client area's shape at that scale. Where the back buffer cannot hold that
// part, all of it is drawn smaller, alike.
#pragma once

#include <windows.h>

#include "platform/frame_scale.h"

struct FramePlacement {
    // The show's pixels and the frame's size in the back buffer.
    FrameScale frame;
    // The frame's top-left pixel in the back buffer.
    int left = 0, top = 0;
    // The part of the back buffer, from its top-left corner, presented into
    // the client area.
    int area_width = 1, area_height = 1;

    bool operator==(const FramePlacement&) const = default;
};

// The frame as the window shows it: in the shown rectangle of a client area
// of that size, in a back buffer of that size.
FramePlacement place_frame(int client_width, int client_height, const RECT& shown, int show_width, int show_height,
                           int back_buffer_width, int back_buffer_height, bool sharp);
