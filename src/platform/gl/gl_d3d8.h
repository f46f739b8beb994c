// The Direct3D 8 subset on OpenGL 3.3 core, over the SDL host's window.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3d8.h"
#include "platform/screen_size.h"

constexpr int kBackBufferWidth = kScreenWidth;
constexpr int kBackBufferHeight = kScreenHeight;

// The OpenGL Direct3D object, or null (with the reason on stderr) when there
// is no display or no OpenGL 3.3.
IDirect3D8* gl_direct3d_create(UINT sdk_version);

// When set, Present hands each finished frame to the hook instead of showing
// it; the hook may read the back buffer with gl_read_back_buffer.
using PresentHook = std::function<void()>;
void gl_set_present_hook(PresentHook hook);

// The back buffer of the current device as 1024×768 RGB bytes, top row first.
void gl_read_back_buffer(std::vector<std::uint8_t>& rgb);
