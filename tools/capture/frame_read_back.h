// A frame of the show read back through Direct3D 8, as a program on Windows
// reads one: the back buffer copied into an image surface in system memory,
// which is then locked and turned into RGB. The same calls work on the real
// Direct3D 8 and on our OpenGL one.
#pragma once

#include <cstdint>
#include <vector>

#include "capture_options.h"
#include "platform/d3d8.h"

// A frame is read in two steps, so that the wait for it overlaps the drawing
// of the next one: started when it is presented (CopyRects into the image
// surface kept for it), finished when the next frame is, or at the end (the
// image locked and turned into RGB). On our OpenGL Direct3D the copy arrives
// only when the image is locked; the real Direct3D 8 copies at once.

// Starts reading the device's back buffer into a picture of the size given,
// where frame_in_picture puts it; the rest of the picture is black. False
// when the device cannot hand it over: a failed call, or a back buffer of
// another size than that frame's or of a format other than X8R8G8B8,
// A8R8G8B8 and R5G6B5.
bool start_frame_read_back(IDirect3DDevice8& device, const CaptureSize& size);

// The picture started last, as RGB bytes, top row first. False when none was
// started since the last one finished, or its image cannot be read.
bool finish_frame_read_back(std::vector<std::uint8_t>& rgb);

// Releases the kept image surface; call it once the show has ended. A frame
// still started is read first, and finish_frame_read_back still gives it. On
// the real Direct3D 8 the surface holds a reference to its device until then.
void frame_read_back_release();
