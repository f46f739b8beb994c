// SPDX-License-Identifier: Zlib
#include "images/texture_set.h"
#include "images/texture_set_testing.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "display/texture_upload.h"
#include "display/tile_quad.h"
#include "images/jpeg_decode.h"
#include "platform/pixel_formats.h"

IDirect3DTexture8* texture_slots[kTextureSlots] = {};

// Read while the set is being built, so a replacement has to be in place before texture_set_init
// runs.
TextureSetPictures texture_set_pictures{&assets::picture_jpg, &assets::picture_mask_jpg, &assets::background_jpg};

namespace {

using Tile = std::vector<std::uint8_t>;

// How one slot is built; a row's index in the table is its slot number.
struct TextureDescriptor {
    const assets::EmbeddedFile* pixels;  // null: cut from a decoded picture
    std::uint32_t edge;
    D3DFORMAT format;
};

// Row order must match TextureSlot: 0 to 8 picture tiles, 9 and 10 raw atlases, 11 to 22
// background tiles, 23 the raw sprite.
const TextureDescriptor descriptors[kTextureSlots] = {
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {&assets::glyphs_1_raw, 256, D3DFMT_A4R4G4B4},
    {&assets::glyphs_2_raw, 256, D3DFMT_A4R4G4B4},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {nullptr, 256, D3DFMT_A8R8G8B8},
    {&assets::sprite_raw, 32, D3DFMT_R5G6B5},
};

// A picture that failed to decode stays empty: its tiles come out blank.
int decode_into(const assets::EmbeddedFile& file, ImageRecord& image) {
    // A fresh record at position 0, so each decode starts at the file's first byte.
    MemoryFile memory{static_cast<std::int32_t>(file.size), 0, file.bytes};
    std::optional<ImageRecord> decoded = decode_jpeg(memory);
    if (!decoded) return -1;
    image = std::move(*decoded);
    return 0;
}

// The mask's blue channel becomes the picture's alpha: opaque where it is white.
int merge_alpha(ImageRecord& picture, const ImageRecord& mask) {
    // Equal sizes keep the mask index below in range. A mask that failed to decode is 0×0 and ends
    // here too, leaving the picture's alpha at 0.
    if (mask.width != picture.width || mask.height != picture.height) return -1;
    for (std::size_t k = 0; k < picture.pixels.size(); k += 4) picture.pixels[k + 3] = mask.pixels[k];
    return 0;
}

// Into tile (made once, for every slot): the 256×256 square at (index mod
// columns, index / columns) in tile units; what lies beyond the image's right
// or bottom edge is zero, transparent.
void tile_cut(const ImageRecord& image, int index, Tile& tile) {
    constexpr std::size_t kRowBytes = kTileEdge * 4;
    tile.resize(kTileEdge * kRowBytes);
    // Rounded up, so a partial last column counts: a 640-pixel width gives 895 / 256 = 3 columns.
    // An empty image gives 0, which the lines below test before dividing.
    const int columns = (image.width + kTileEdge - 1) / kTileEdge;
    const int left = columns == 0 ? 0 : index % columns * kTileEdge;
    const int top = columns == 0 ? 0 : index / columns * kTileEdge;
    // With that 640-pixel width, index 5 starts at left 512, top 256, and only 128 columns are
    // copied. A tile wholly outside clamps to 0.
    const int copy_width = columns == 0 ? 0 : std::clamp(image.width - left, 0, kTileEdge);
    const int copy_rows = columns == 0 ? 0 : std::clamp(image.height - top, 0, kTileEdge);
    const auto copied = static_cast<std::size_t>(copy_width) * 4;
    for (int y = 0; y < kTileEdge; ++y) {
        std::uint8_t* row = tile.data() + static_cast<std::size_t>(y) * kRowBytes;
        if (y < copy_rows) {
            const std::size_t from = (static_cast<std::size_t>(top + y) * image.width + left) * 4;
            std::memcpy(row, image.pixels.data() + from, copied);
            // The buffer still holds the previous tile, so the uncopied part of each row has to be
            // cleared.
            std::memset(row + copied, 0, kRowBytes - copied);
        } else {
            std::memset(row, 0, kRowBytes);
        }
    }
}

int upload_slot(int slot, const void* source) {
    const TextureDescriptor& row = descriptors[slot];
    // Overwritten without a Release: a texture still held here would lose its reference.
    texture_slots[slot] = nullptr;
    const auto edge = static_cast<INT>(row.edge);
    return texture_upload(source, &texture_slots[slot], edge, edge, row.format, 1) == 0 ? 0 : -1;
}

// A raw image too short for its texture is refused rather than read past.
int upload_raw_slot(int slot) {
    const TextureDescriptor& row = descriptors[slot];
    // Cleared here as well, because a refusal returns before upload_slot can do it.
    texture_slots[slot] = nullptr;
    if (row.pixels->size < row.edge * row.edge * bytes_per_pixel(row.format)) return -1;
    return upload_slot(slot, row.pixels->bytes);
}

}  // namespace

int texture_set_init() {
    int result = 0;
    ImageRecord picture;
    ImageRecord background;
    Tile tile;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        if (descriptors[slot].pixels) {
            // Results are 0 or -1, so OR-ing them leaves -1 once anything has failed.
            result |= upload_raw_slot(slot);
            continue;
        }
        if (slot == 0) {
            result |= decode_into(*texture_set_pictures.picture, picture);
            ImageRecord mask;
            result |= decode_into(*texture_set_pictures.mask, mask);
            // Skipped for an empty picture, whose failed decode is already in the result.
            if (!picture.pixels.empty()) result |= merge_alpha(picture, mask);
        }
        if (slot == kFirstBackgroundSlot) result |= decode_into(*texture_set_pictures.background, background);
        // One tile at a time, in one buffer.
        if (slot < kFirstBackgroundSlot)
            tile_cut(picture, slot, tile);
        else
            tile_cut(background, slot - kFirstBackgroundSlot, tile);
        // The next slot overwrites this buffer, so the upload must have finished with it on
        // return.
        result |= upload_slot(slot, tile.data());
    }
    return result;
}

void texture_set_release() {
    for (IDirect3DTexture8*& slot : texture_slots) {
        if (slot) slot->Release();
        // Nulled so that a second call releases nothing twice.
        slot = nullptr;
    }
}
