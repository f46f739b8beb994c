// A frame of the show read back through Direct3D 8, as a program on Windows
// reads one: the back buffer copied into an image surface in system memory,
// which is then locked and turned into RGB. The same calls work on the real
// Direct3D 8 and on our OpenGL one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d8.h"

// The device's back buffer as 1024×768 RGB bytes, top row first. False when
// the device cannot hand it over: a failed call, or a back buffer of another
// size or of a format other than X8R8G8B8, A8R8G8B8 and R5G6B5. The image
// surface it copies into is kept for the next frame.
bool read_back_frame(IDirect3DDevice8& device, std::vector<std::uint8_t>& rgb);

// Releases the kept image surface; call it once the show has ended. On the
// real Direct3D 8 the surface holds a reference to its device until then.
void frame_read_back_release();
