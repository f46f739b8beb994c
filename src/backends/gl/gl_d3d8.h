// The Direct3D 8 subset on OpenGL 3.3 core, drawing into an SDL host's window.
#pragma once

#include <functional>

#include "platform/d3d8.h"
#include "backends/sdl/sdl_host.h"
#include "platform/screen_size.h"

constexpr int kBackBufferWidth = kScreenWidth;
constexpr int kBackBufferHeight = kScreenHeight;

// How an SDL host must make its window for the OpenGL device to draw into it.
SdlWindowSetup gl_window_setup();

// A factory of OpenGL Direct3D objects, for d3d8_install_factory. Each is
// null (with the reason on stderr) when there is no display or no OpenGL 3.3;
// its devices draw into the host's window, which must exist by the time one
// is created. The host outlives the factory and what it makes.
Direct3DFactory gl_direct3d_factory(const SdlHost& host);

// When set, Present hands each finished frame to the hook, first thing,
// instead of showing it; the hook may read the back buffer through the
// device's GetBackBuffer and CopyRects.
using PresentHook = std::function<void(IDirect3DDevice8& device)>;
void gl_set_present_hook(PresentHook hook);
