// Reads the back buffer through Direct3D 8 itself, as any program would: it is
// copied into a lockable image surface of its own format, which is then locked.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8.h"

// The 1024×768 back buffer as RGB bytes, top row first; false when a call
// failed. Call it before Present: after it, the back buffer holds nothing defined.
bool read_back_frame(IDirect3DDevice8& device, std::vector<std::uint8_t>& rgb);

// Gives back the image surface kept between frames.
void frame_read_back_release();
