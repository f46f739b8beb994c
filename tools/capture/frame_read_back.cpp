#include "frame_read_back.h"

#include <cstddef>

#include "platform/com_ref.h"
#include "platform/screen_size.h"

namespace {

// Kept between frames, for the device and the format it was made for.
ComRef<IDirect3DSurface8> image;
IDirect3DDevice8* image_device = nullptr;
D3DFORMAT image_format = D3DFMT_UNKNOWN;

bool readable(const D3DSURFACE_DESC& desc) {
    return (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_R5G6B5) &&
           desc.Width == kScreenWidth && desc.Height == kScreenHeight;
}

// CopyRects converts no formats: the image takes the back buffer's.
bool image_ready(IDirect3DDevice8& device, D3DFORMAT format) {
    if (image && image_device == &device && image_format == format) return true;
    frame_read_back_release();
    if (device.CreateImageSurface(kScreenWidth, kScreenHeight, format, image.out()) != D3D_OK) {
        image.reset();
        return false;
    }
    image_device = &device;
    image_format = format;
    return true;
}

// A channel of n bits widened to 8, rounded to nearest.
std::uint8_t widen(unsigned value, unsigned largest) {
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

// Direct3D lays its formats out as little-endian words: X8R8G8B8 and
// A8R8G8B8 as the bytes blue, green, red, then alpha or nothing; R5G6B5 as a
// 16-bit word with red in the top five bits.
void convert_to_rgb(const D3DLOCKED_RECT& locked, D3DFORMAT format, std::vector<std::uint8_t>& rgb) {
    rgb.resize(std::size_t{kScreenWidth} * kScreenHeight * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < kScreenHeight; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + std::ptrdiff_t{y} * locked.Pitch;
        if (format == D3DFMT_R5G6B5) {
            for (int x = 0; x < kScreenWidth; ++x, out += 3) {
                const unsigned pixel = row[2 * x] | unsigned{row[2 * x + 1]} << 8;
                out[0] = widen(pixel >> 11, 31);
                out[1] = widen((pixel >> 5) & 63, 63);
                out[2] = widen(pixel & 31, 31);
            }
        } else {
            for (int x = 0; x < kScreenWidth; ++x, out += 3) {
                out[0] = row[4 * x + 2];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x];
            }
        }
    }
}

}  // namespace

bool read_back_frame(IDirect3DDevice8& device, std::vector<std::uint8_t>& rgb) {
    // Asked for every frame: which surface stands for the back buffer may
    // change as frames are presented.
    ComRef<IDirect3DSurface8> back_buffer;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back_buffer.out()) != D3D_OK) return false;
    D3DSURFACE_DESC desc{};
    if (back_buffer->GetDesc(&desc) != D3D_OK || !readable(desc) || !image_ready(device, desc.Format) ||
        device.CopyRects(back_buffer.get(), nullptr, 0, image.get(), nullptr) != D3D_OK)
        return false;

    D3DLOCKED_RECT locked{};
    if (image->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return false;
    convert_to_rgb(locked, desc.Format, rgb);
    image->UnlockRect();
    return true;
}

void frame_read_back_release() {
    image.reset();
    image_device = nullptr;
    image_format = D3DFMT_UNKNOWN;
}
