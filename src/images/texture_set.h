// The 24 textures the effects draw with, built at start-up.
#pragma once

#include "assets/assets.h"
#include "platform/d3d8.h"

// 0–8 picture tiles, 9–10 glyph atlases, 11–22 background tiles, 23 the
// particle sprite; null until built.
constexpr int kTextureSlots = 24;
extern IDirect3DTexture8* texture_slots[kTextureSlots];

// The JPEG files the set is cut from: the embedded ones unless a test points
// them elsewhere.
struct TextureSetPictures {
    const assets::EmbeddedFile* picture;
    const assets::EmbeddedFile* mask;
    const assets::EmbeddedFile* background;
};
extern TextureSetPictures texture_set_pictures;

// Builds all 24 slots; 0 when every picture decoded and every upload
// succeeded, -1 otherwise (the remaining slots are still built).
int texture_set_init();
// Releases the slots that hold a texture.
void texture_set_release();
