// The OpenGL device: Direct3D 8's device calls checked and recorded as
// Direct3D keeps them, drawn through the pipeline into the back buffer.
#pragma once

#include <functional>
#include <memory>

#include "backends/gl/gl_window.h"
#include "platform/d3d8.h"

// When given, Present hands each finished frame to the hook instead of
// showing it, once the frame before has finished; the hook may read the back
// buffer through the device's GetBackBuffer and CopyRects.
using PresentHook = std::function<void(IDirect3DDevice8& device)>;

// Whether a device draws its frames. One that does not (a capture that keeps
// only the music) checks and records every call as it would, and draws and
// clears nothing.
enum class GlDrawing { Frames, Nothing };

// The widest and tallest back buffer or texture the device makes.
constexpr UINT kLargestGlSide = 4096;

// The device drawing in the context, with a back buffer as the parameters
// describe it; null (with the reason on stderr) when OpenGL cannot draw it.
// One device at a time draws in a context; a context may be handed to a new
// device once the one before has gone.
IDirect3DDevice8* gl_device_create(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& parameters,
                                   PresentHook present_hook, GlDrawing drawing = GlDrawing::Frames);
