// SPDX-License-Identifier: Zlib
// Our device around the system's: every call leads to it, and on the way
//   - on a scaled device, the show's 1024×768 frame is drawn at another size
//     and place in the back buffer: screen positions (from memory, and from
//     vertex buffers through their copies, shadow_vertex_buffer.h), point
//     sizes, cleared rectangles and the viewport are scaled and moved, and
//     the viewport keeps the drawing to the frame;
//   - in a window, the frame is drawn where the window shows it, and the
//     whole client area presented with black bars around it
//     (frame_placement.h), following the window's size;
//   - the present hook sees every frame first, and a device that does not
//     draw leaves out every clear and draw.
// On a device that is not scaled, everything reaches the system as the show
// gave it.
#pragma once

#include <windows.h>

#include <d3d8.h>

#include <functional>

#include "backends/windows/frame_placement.h"

// Called with the device in each Present, before the system's own.
using WindowsPresentHook = std::function<void(IDirect3DDevice8& device)>;

struct DeviceSetup {
    // Where the first frame is drawn, and whether anything is scaled or moved
    // at all.
    FramePlacement placement;
    bool scaled = false;
    // The window whose whole client area the device presents, or null to
    // present where the show says. In a window the frame is drawn at the
    // size it is shown at when sharp, at the show's own otherwise.
    HWND window = nullptr;
    bool sharp = false;
    int back_buffer_width = 0, back_buffer_height = 0;
    bool draws = true;
    WindowsPresentHook present_hook;
};

// Our device around the system's, whose reference it takes over.
IDirect3DDevice8* windows_device_create(IDirect3DDevice8* system, DeviceSetup setup);
