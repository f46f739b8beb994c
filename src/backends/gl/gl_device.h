// The OpenGL device: Direct3D 8's device calls checked and recorded as
// Direct3D keeps them, drawn through the pipeline into the back buffer.
#pragma once

#include <functional>
#include <memory>

#include "backends/gl/gl_window.h"
#include "platform/d3d8.h"

// When given, Present hands each finished frame to the hook, first thing,
// instead of showing it; the hook may read the back buffer through the
// device's GetBackBuffer and CopyRects.
using PresentHook = std::function<void(IDirect3DDevice8& device)>;

// The widest and tallest back buffer or texture the device makes.
constexpr UINT kLargestGlSide = 4096;

// The device drawing in the context, with a back buffer as the parameters
// describe it; null (with the reason on stderr) when OpenGL cannot draw it.
IDirect3DDevice8* gl_device_create(std::shared_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& parameters,
                                   PresentHook present_hook);
