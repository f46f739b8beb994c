// SPDX-License-Identifier: Zlib
#include "display/texture_upload.h"

#include <algorithm>
#include <cstring>

#include "platform/com_ref.h"
#include "display/device.h"
#include "platform/pixel_formats.h"

namespace {

enum class Copy { rows, whole_level, refused };

struct FormatLayout {
    Copy copy;
    UINT pixel_bytes;
};

FormatLayout layout_of(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: return {Copy::rows, bytes_per_pixel(format)};
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return {Copy::whole_level, 0};
    default: return {Copy::refused, 0};
    }
}

// The source holds level i as (top height >> i) rows of (row size >> i)
// bytes. Where halving the top level's sizes gives more than the level itself
// holds (widths that are not powers of two), only what fits is written; the
// cursor still moves past the whole source row.
const BYTE* copy_rows(const BYTE* cursor, UINT rows, UINT row_size, const D3DLOCKED_RECT& locked,
                      const D3DSURFACE_DESC& level_desc, UINT pixel_bytes) {
    const UINT row_bytes = std::min(row_size, level_desc.Width * pixel_bytes);
    const UINT rows_held = std::min(rows, level_desc.Height);
    auto* bits = static_cast<BYTE*>(locked.pBits);
    for (UINT r = 0; r < rows; ++r) {
        if (r < rows_held) std::memcpy(bits + static_cast<std::size_t>(r) * locked.Pitch, cursor, row_bytes);
        cursor += row_size;
    }
    return cursor;
}

}  // namespace

int texture_upload(const void* source, IDirect3DTexture8** texture, INT width, INT height, D3DFORMAT format,
                   UINT levels) {
    if (device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), levels, 0, format, D3DPOOL_MANAGED,
                              texture) < 0)
        return -1;
    ComRef<IDirect3DSurface8> top;
    if ((*texture)->GetSurfaceLevel(0, top.out()) < 0) return -1;

    // The sizes come from the texture as created, not from the arguments.
    D3DSURFACE_DESC desc{};
    top->GetDesc(&desc);
    const FormatLayout layout = layout_of(desc.Format);
    if (layout.copy == Copy::refused) return -1;

    const DWORD level_count = (*texture)->GetLevelCount();
    UINT row_size = desc.Width * layout.pixel_bytes;
    const auto* cursor = static_cast<const BYTE*>(source);
    for (UINT i = 0; i < level_count; ++i) {
        ComRef<IDirect3DSurface8> level;
        if ((*texture)->GetSurfaceLevel(i, level.out()) < 0 || !level) return -1;
        D3DLOCKED_RECT locked{};
        if (level->LockRect(&locked, nullptr, 0) < 0) return -1;
        if (layout.copy == Copy::rows) {
            D3DSURFACE_DESC level_desc{};
            level->GetDesc(&level_desc);
            cursor = copy_rows(cursor, desc.Height >> i, row_size, locked, level_desc, layout.pixel_bytes);
        } else if (i == 0) {
            // Compressed data is one block of the top level's size; smaller
            // levels have no source and are left as they are.
            std::memcpy(locked.pBits, source, desc.Size);
        }
        row_size >>= 1;
        if (level->UnlockRect() < 0) return -1;
    }
    return 0;
}
