// A frame of the show read back through Direct3D 8, as a program on Windows
// reads one: the back buffer copied into an image surface in system memory,
// which is then locked and its rows copied out. The same calls work on the
// real Direct3D 8 and on our OpenGL one. Turning the pixels into what a file
// holds is left to the encoders' threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/capture_options.h"
#include "platform/d3d8.h"

// A frame as the back buffer holds it: rows top-down, pitch bytes apart, in
// X8R8G8B8 or A8R8G8B8 (the bytes blue, green, red, then alpha or nothing)
// or R5G6B5 (a little-endian 16-bit word, red in the top five bits).
struct FrameImage {
    int width = 0;
    int height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::size_t pitch = 0;
    std::vector<std::uint8_t> bytes;

    const std::uint8_t* row(int y) const { return bytes.data() + static_cast<std::size_t>(y) * pitch; }
    // Row y as width × 3 bytes red, green, blue.
    void rgb_row(int y, std::uint8_t* rgb) const;
    // The whole frame as RGB bytes, top row first.
    std::vector<std::uint8_t> rgb() const;
};

// A frame is read in two steps, so that the wait for it overlaps the drawing
// of the next one: started when it is presented (CopyRects into the image
// surface kept for it), finished when the next frame is, or at the end (the
// image locked and its rows copied). On our OpenGL Direct3D the copy arrives
// only when the image is locked; the real Direct3D 8 copies at once.

// Starts reading the device's back buffer into a picture of the size given,
// where frame_in_picture puts it; the rest of the picture is black. False
// when the device cannot hand it over: a failed call, or a back buffer of
// another size than that frame's or of a format other than X8R8G8B8,
// A8R8G8B8 and R5G6B5.
bool start_frame_read_back(IDirect3DDevice8& device, const CaptureSize& size);

// The picture started last, into frame (whose memory is reused). False when
// none was started since the last one finished, or its image cannot be read.
bool finish_frame_read_back(FrameImage& frame);

// Releases the kept image surface; call it once the show has ended. A frame
// still started is read first, and finish_frame_read_back still gives it. On
// the real Direct3D 8 the surface holds a reference to its device until then.
void frame_read_back_release();
