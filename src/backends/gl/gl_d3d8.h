// SPDX-License-Identifier: Zlib
// The Direct3D 8 subset on OpenGL 3.3 core, drawing in the windows of the
// windowing system it is given.
#pragma once

#include "backends/gl/gl_device.h"
#include "backends/gl/gl_window.h"
#include "platform/d3d8.h"
#include "platform/frame_scale.h"

// The size the devices draw their frames at.
struct GlDrawing {
    // Every frame at this size (a capture's); 0 × 0 for none.
    int width = 0, height = 0;
    // Without a size: at the size the frame is shown at, or at the show's
    // own and scaled.
    SharpDrawing sharp = SharpDrawing::on_hardware;
    // Whether the frames are drawn at all (see gl_device.h).
    GlFrames frames = GlFrames::Drawn;
};

// A factory of OpenGL Direct3D objects, for the entry point to install. Each
// is null (with the reason on stderr) when there is no OpenGL 3.3 here. Its
// devices draw into the show's window, which must exist by the time one is
// created, at the size drawing gives, and hand each frame to the present
// hook when there is one. The window system outlives the factory and what it
// makes.
Direct3DFactory gl_direct3d_factory(GlWindowSystem& windows, PresentHook present_hook = {}, GlDrawing drawing = {});
