// SPDX-License-Identifier: Zlib
// The OpenGL device: Direct3D 8's device calls checked and recorded as
// Direct3D keeps them, drawn through the pipeline into the back buffer.
#pragma once

#include <functional>
#include <memory>

#include "backends/gl/gl_window.h"
#include "platform/d3d8.h"
#include "platform/frame_scale.h"

// When given, Present hands each finished frame to the hook instead of
// showing it, once the frame before has finished; the hook may read the back
// buffer through the device's GetBackBuffer and CopyRects.
using PresentHook = std::function<void(IDirect3DDevice8& device)>;

// The widest and tallest back buffer or texture the device makes.
constexpr UINT kLargestGlSide = 4096;

// Whether a device draws its frames. One that does not (a capture that keeps
// only the music) checks and records every call as it would, and draws and
// clears nothing.
enum class GlFrames { Drawn, Nothing };

// The size a device draws its frame at. The show draws in the back buffer's
// pixels as the parameters give them; the frame may be drawn larger or
// smaller than that (see platform/frame_scale.h), and the back buffer the
// device hands out for reading has the frame's own size.
struct GlFrameSize {
    // At the size the frame is shown at in the window, following it from
    // each frame to the next.
    bool as_shown = false;
    // Otherwise this size; 0 × 0 for the parameters' own.
    int width = 0, height = 0;
    // The longest side drawn: a frame shown larger is drawn at the largest
    // size of its shape within it, and scaled up.
    int largest_side = kLargestFrameSide;
};

// The device drawing in the context, with a back buffer as the parameters
// describe it, drawn at the size given; null (with the reason on stderr)
// when OpenGL cannot draw it. One device at a time draws in a context; a
// context may be handed to a new device once the one before has gone.
IDirect3DDevice8* gl_device_create(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& parameters,
                                   PresentHook present_hook, const GlFrameSize& frame_size = {},
                                   GlFrames frames = GlFrames::Drawn);
