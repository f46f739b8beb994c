#include "frame_read_back.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/com_ref.h"

namespace {

// Kept between frames, for the device, the format and the size it was made
// for.
ComRef<IDirect3DSurface8> image;
IDirect3DDevice8* image_device = nullptr;
D3DFORMAT image_format = D3DFMT_UNKNOWN;
CaptureSize image_size{0, 0};
// Whether the image holds a frame not finished yet.
bool started = false;
// The frame read when the image was released with a frame still in it.
std::vector<std::uint8_t> kept_rgb;
bool kept = false;

bool readable(const D3DSURFACE_DESC& desc, const RECT& frame) {
    return (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_R5G6B5) &&
           static_cast<LONG>(desc.Width) == frame.right - frame.left &&
           static_cast<LONG>(desc.Height) == frame.bottom - frame.top;
}

// Black all over: the frames land in the middle, and the bars stay black.
bool clear_image(const CaptureSize& size) {
    D3DLOCKED_RECT locked{};
    if (image->LockRect(&locked, nullptr, 0) != D3D_OK) return false;
    for (int y = 0; y < size.height; ++y)
        std::memset(static_cast<std::uint8_t*>(locked.pBits) + std::ptrdiff_t{y} * locked.Pitch, 0,
                    static_cast<std::size_t>(locked.Pitch));
    image->UnlockRect();
    return true;
}

// CopyRects converts no formats: the image takes the back buffer's.
bool image_ready(IDirect3DDevice8& device, D3DFORMAT format, const CaptureSize& size) {
    if (image && image_device == &device && image_format == format && image_size.width == size.width &&
        image_size.height == size.height)
        return true;
    image.reset();
    started = false;
    if (device.CreateImageSurface(static_cast<UINT>(size.width), static_cast<UINT>(size.height), format, image.out()) !=
            D3D_OK ||
        !clear_image(size)) {
        image.reset();
        return false;
    }
    image_device = &device;
    image_format = format;
    image_size = size;
    return true;
}

// A channel of n bits widened to 8, rounded to nearest.
std::uint8_t widen(unsigned value, unsigned largest) {
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

// Direct3D lays its formats out as little-endian words: X8R8G8B8 and
// A8R8G8B8 as the bytes blue, green, red, then alpha or nothing; R5G6B5 as a
// 16-bit word with red in the top five bits.
void convert_to_rgb(const D3DLOCKED_RECT& locked, D3DFORMAT format, const CaptureSize& size,
                    std::vector<std::uint8_t>& rgb) {
    rgb.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < size.height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + std::ptrdiff_t{y} * locked.Pitch;
        if (format == D3DFMT_R5G6B5) {
            for (int x = 0; x < size.width; ++x, out += 3) {
                const unsigned pixel = row[2 * x] | unsigned{row[2 * x + 1]} << 8;
                out[0] = widen(pixel >> 11, 31);
                out[1] = widen((pixel >> 5) & 63, 63);
                out[2] = widen(pixel & 31, 31);
            }
        } else {
            for (int x = 0; x < size.width; ++x, out += 3) {
                out[0] = row[4 * x + 2];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x];
            }
        }
    }
}

// Locks the image and turns the frame in it into RGB.
bool read_image(std::vector<std::uint8_t>& rgb) {
    D3DLOCKED_RECT locked{};
    if (image->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return false;
    convert_to_rgb(locked, image_format, image_size, rgb);
    image->UnlockRect();
    return true;
}

}  // namespace

bool start_frame_read_back(IDirect3DDevice8& device, const CaptureSize& size) {
    // Asked for every frame: which surface stands for the back buffer may
    // change as frames are presented.
    ComRef<IDirect3DSurface8> back_buffer;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back_buffer.out()) != D3D_OK) return false;
    D3DSURFACE_DESC desc{};
    const RECT frame = frame_in_picture(size);
    const RECT whole{0, 0, frame.right - frame.left, frame.bottom - frame.top};
    const POINT at{frame.left, frame.top};
    if (back_buffer->GetDesc(&desc) != D3D_OK || !readable(desc, frame) || !image_ready(device, desc.Format, size) ||
        device.CopyRects(back_buffer.get(), &whole, 1, image.get(), &at) != D3D_OK)
        return false;
    started = true;
    kept = false;
    return true;
}

bool finish_frame_read_back(std::vector<std::uint8_t>& rgb) {
    if (kept) {
        kept = false;
        rgb = std::move(kept_rgb);
        return true;
    }
    if (!started || !image) return false;
    started = false;
    return read_image(rgb);
}

void frame_read_back_release() {
    kept = started && image && read_image(kept_rgb);
    started = false;
    image.reset();
    image_device = nullptr;
    image_format = D3DFMT_UNKNOWN;
    image_size = CaptureSize{0, 0};
}
