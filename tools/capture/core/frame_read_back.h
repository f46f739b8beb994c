// SPDX-License-Identifier: Zlib
// A frame of the show read back through Direct3D 8, as a program on Windows
// reads one: the back buffer copied into an image surface in system memory,
// which is then locked and its rows copied out. The same calls work on the
// real Direct3D 8 and on our OpenGL one. Turning the pixels into what a file
// holds is left to the encoders' threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/capture_size.h"
#include "platform/com_ref.h"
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

// Reads frames in two steps, so that the wait for each overlaps the drawing
// of the next one: started when it is presented (CopyRects into the image
// surface kept for it), finished when the next frame is, or at the end (the
// image locked and its rows copied). On our OpenGL Direct3D the pixels
// arrive only when the image is locked; the real Direct3D 8 copies at once.
//
// The image surface is the reader's until it goes, and outlives the device
// that filled it: the last frame is finished after the show has ended just
// as the others are. On the real Direct3D 8 the surface holds a reference to
// its device until then.
class FrameReadBack {
public:
    FrameReadBack() = default;
    FrameReadBack(const FrameReadBack&) = delete;
    FrameReadBack& operator=(const FrameReadBack&) = delete;

    // Starts reading the device's back buffer into a picture of the size
    // given, where frame_in_picture puts it; the rest of the picture is
    // black. False when the device cannot hand it over: a failed call, or a
    // back buffer of another size than that frame's or of a format other
    // than X8R8G8B8, A8R8G8B8 and R5G6B5.
    bool start(IDirect3DDevice8& device, const CaptureSize& size);
    // Whether a frame was started and not finished yet.
    bool started() const { return started_; }
    // The picture started last, into frame (whose memory is reused). False
    // when none was started since the last one finished, or its image
    // cannot be read.
    bool finish(FrameImage& frame);

private:
    // Makes the image for a back buffer of that format and a picture of
    // that size, unless the one kept is for them.
    bool image_ready(IDirect3DDevice8& device, D3DFORMAT format, const CaptureSize& size);

    ComRef<IDirect3DSurface8> image_;
    // What the image was made for.
    IDirect3DDevice8* image_device_ = nullptr;
    D3DFORMAT image_format_ = D3DFMT_UNKNOWN;
    CaptureSize image_size_{0, 0};
    bool started_ = false;
};
