#include "frame_read_back.h"

#include "platform/screen_size.h"

namespace {

IDirect3DSurface8* image = nullptr;
D3DFORMAT image_format = D3DFMT_UNKNOWN;

// One row of the locked image as RGB bytes.
void convert_row(D3DFORMAT format, const BYTE* in, std::uint8_t* out) {
    for (int x = 0; x < kScreenWidth; ++x, out += 3) {
        if (format == D3DFMT_R5G6B5) {
            const unsigned pixel = in[2 * x] | in[2 * x + 1] << 8;
            const unsigned r = pixel >> 11, g = (pixel >> 5) & 63, b = pixel & 31;
            out[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
            out[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
            out[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
        } else {
            // 0xXXRRGGBB, little-endian: blue first.
            out[0] = in[4 * x + 2];
            out[1] = in[4 * x + 1];
            out[2] = in[4 * x];
        }
    }
}

bool supported(const D3DSURFACE_DESC& desc) {
    return desc.Width == kScreenWidth && desc.Height == kScreenHeight &&
           (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_R5G6B5);
}

}  // namespace

bool read_back_frame(IDirect3DDevice8& device, std::vector<std::uint8_t>& rgb) {
    IDirect3DSurface8* back_buffer = nullptr;
    if (device.GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer) != D3D_OK) return false;
    D3DSURFACE_DESC desc{};
    bool done = back_buffer->GetDesc(&desc) == D3D_OK && supported(desc);
    if (done && (!image || desc.Format != image_format)) {
        frame_read_back_release();
        done = device.CreateImageSurface(desc.Width, desc.Height, desc.Format, &image) == D3D_OK;
        image_format = desc.Format;
    }
    done = done && device.CopyRects(back_buffer, nullptr, 0, image, nullptr) == D3D_OK;
    back_buffer->Release();
    D3DLOCKED_RECT locked{};
    if (!done || image->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return false;
    rgb.resize(std::size_t{kScreenWidth} * kScreenHeight * 3);
    const auto* row = static_cast<const BYTE*>(locked.pBits);
    for (int y = 0; y < kScreenHeight; ++y, row += locked.Pitch)
        convert_row(image_format, row, rgb.data() + std::size_t{kScreenWidth} * 3 * y);
    image->UnlockRect();
    return true;
}

void frame_read_back_release() {
    if (image) image->Release();
    image = nullptr;
    image_format = D3DFMT_UNKNOWN;
}
