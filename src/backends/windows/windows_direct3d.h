// SPDX-License-Identifier: Zlib
// The system's Direct3D 8, behind a wrapper of our own: d3d8.dll is loaded by
// hand, and what the show gets is ours, leading every call to the system's.
// Through it the devices draw the show's 1024×768 frame at another size
// without the show knowing, as our OpenGL layer does elsewhere
// (platform/frame_scale.h): in a window at the size the frame is shown at,
// for a capture at the size asked for. Full screen draws at the show's size,
// which is the display mode's. A window's frame is presented into a child
// window of its size, so that the bars around it are the window's own black
// background.
#pragma once

#include <windows.h>

#include <functional>

#include "backends/windows/windows_device.h"
#include "platform/d3d8.h"
#include "platform/frame_scale.h"

// Called with the focus window of each device made.
using WindowsDeviceHook = std::function<void(HWND focus_window)>;

// How the devices draw.
struct WindowsDrawing {
    // Every frame at this size (a capture's); 0 × 0 for the show's own in
    // full screen, and in a window as sharp says.
    int width = 0, height = 0;
    // In a window: at the size the frame is shown at, or at the show's own
    // and scaled.
    SharpDrawing sharp = SharpDrawing::on_hardware;
    // Whether clears and draws reach the system: a capture of the music alone
    // draws nothing, and the show runs as it would.
    bool draws = true;
    WindowsPresentHook present_hook;
    WindowsDeviceHook device_made;
};

// A factory of Direct3D objects for the entry point to install; each is null
// when d3d8.dll or its Direct3DCreate8 is missing, or gives nothing.
Direct3DFactory windows_direct3d_factory(WindowsDrawing drawing = {});
