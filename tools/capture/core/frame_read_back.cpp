// SPDX-License-Identifier: Zlib
#include "core/frame_read_back.h"

#include <cstddef>
#include <cstring>

namespace {

// CopyRects neither scales nor converts, so the back buffer must be exactly as large as the
// frame's rectangle: one running from 160 to 1120 needs a back buffer 960 wide.
bool readable(const D3DSURFACE_DESC& desc, const RECT& frame) {
    return (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_R5G6B5) &&
           static_cast<LONG>(desc.Width) == frame.right - frame.left &&
           static_cast<LONG>(desc.Height) == frame.bottom - frame.top;
}

// Four bytes holds for whatever is not R5G6B5 only because readable() has turned away other
// formats before an image is made.
std::size_t bytes_per_pixel(D3DFORMAT format) { return format == D3DFMT_R5G6B5 ? 2 : 4; }

// Black all over: the frames land in the middle, and the bars stay black.
bool clear_image(IDirect3DSurface8& image, const CaptureSize& size) {
    D3DLOCKED_RECT locked{};
    if (image.LockRect(&locked, nullptr, 0) != D3D_OK) return false;
    for (int y = 0; y < size.height; ++y)
        std::memset(static_cast<std::uint8_t*>(locked.pBits) + std::ptrdiff_t{y} * locked.Pitch, 0,
                    static_cast<std::size_t>(locked.Pitch));
    image.UnlockRect();
    return true;
}

// A channel of n bits widened to 8, rounded to nearest.
std::uint8_t widen(unsigned value, unsigned largest) {
    // Adding half of largest before the division does the rounding: 16 of 31 gives (4080 + 15) /
    // 31 = 132, where plain division would give 131; 31 of 31 still gives 255.
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

// Locks the image and copies its rows into frame, without gaps.
bool read_image(IDirect3DSurface8& image, D3DFORMAT format, const CaptureSize& size, FrameImage& frame) {
    D3DLOCKED_RECT locked{};
    if (image.LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return false;
    frame.width = size.width;
    frame.height = size.height;
    frame.format = format;
    frame.pitch = static_cast<std::size_t>(frame.width) * bytes_per_pixel(frame.format);
    frame.bytes.resize(frame.pitch * static_cast<std::size_t>(frame.height));
    const auto* rows = static_cast<const std::uint8_t*>(locked.pBits);
    // The surface may pad its rows: three R5G6B5 pixels take 6 bytes, but its pitch may be 8. Only
    // equal pitches allow one copy of the whole block; otherwise each row is copied without its
    // padding.
    if (static_cast<std::size_t>(locked.Pitch) == frame.pitch) {
        std::memcpy(frame.bytes.data(), rows, frame.bytes.size());
    } else {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(frame.bytes.data() + static_cast<std::size_t>(y) * frame.pitch,
                        rows + static_cast<std::ptrdiff_t>(y) * locked.Pitch, frame.pitch);
    }
    image.UnlockRect();
    return true;
}

}  // namespace

void FrameImage::rgb_row(int y, std::uint8_t* out) const {
    const std::uint8_t* in = row(y);
    if (format == D3DFMT_R5G6B5) {
        for (int x = 0; x < width; ++x, in += 2, out += 3) {
            // The bytes 00 F8 make the word F800: red 31, green and blue 0, written out as 255, 0,
            // 0.
            const unsigned pixel = in[0] | unsigned{in[1]} << 8;
            out[0] = widen(pixel >> 11, 31);
            out[1] = widen((pixel >> 5) & 63, 63);
            out[2] = widen(pixel & 31, 31);
        }
        return;
    }
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

std::vector<std::uint8_t> FrameImage::rgb() const {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> pixels(row_bytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rgb_row(y, pixels.data() + static_cast<std::size_t>(y) * row_bytes);
    return pixels;
}

// CopyRects converts no formats: the image takes the back buffer's.
bool FrameReadBack::image_ready(IDirect3DDevice8& device, D3DFORMAT format, const CaptureSize& size) {
    if (image_ && image_device_ == &device && image_format_ == format && image_size_.width == size.width &&
        image_size_.height == size.height)
        return true;
    image_.reset();
    // A frame still waiting in the old image goes with it, so finish() must not hand out the new,
    // black one in its place.
    started_ = false;
    if (device.CreateImageSurface(static_cast<UINT>(size.width), static_cast<UINT>(size.height), format,
                                  image_.out()) != D3D_OK ||
        !clear_image(*image_.get(), size)) {
        // The fields below still describe the previous image; a surface that could not be cleared,
        // if kept, might match them on the next call and be used.
        image_.reset();
        return false;
    }
    image_device_ = &device;
    image_format_ = format;
    image_size_ = size;
    return true;
}

// There is one image, so a second start overwrites a frame not yet finished;
// CaptureOutputs::take_frame finishes the earlier one first.
bool FrameReadBack::start(IDirect3DDevice8& device, const CaptureSize& size) {
    // Asked for every frame: which surface stands for the back buffer may
    // change as frames are presented.
    ComRef<IDirect3DSurface8> back_buffer;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back_buffer.out()) != D3D_OK) return false;
    D3DSURFACE_DESC desc{};
    const RECT frame = frame_in_picture(size);
    const RECT whole{0, 0, frame.right - frame.left, frame.bottom - frame.top};
    const POINT at{frame.left, frame.top};
    // The order matters: GetDesc fills desc for readable(), and image_ready() must have made the
    // image before CopyRects writes to it.
    if (back_buffer->GetDesc(&desc) != D3D_OK || !readable(desc, frame) || !image_ready(device, desc.Format, size) ||
        device.CopyRects(back_buffer.get(), &whole, 1, image_.get(), &at) != D3D_OK)
        return false;
    started_ = true;
    return true;
}

bool FrameReadBack::finish(FrameImage& frame) {
    if (!started_ || !image_) return false;
    // Cleared before the read, so a frame whose image cannot be locked is given up, not tried
    // again.
    started_ = false;
    return read_image(*image_.get(), image_format_, image_size_, frame);
}
