// SPDX-License-Identifier: Zlib
// The 24 textures the effects draw with, built at start-up.
#pragma once

#include "platform/d3d8.h"

// Where each texture sits in the set. The picture's 3×3 tiles and the
// background's 4×3 tiles run row by row from their first slot.
enum TextureSlot : int {
    kFirstPictureSlot = 0,
    kFirstAtlasSlot = 9,
    kSecondAtlasSlot = 10,
    kFirstBackgroundSlot = 11,
    kSpriteSlot = 23,
    kTextureSlots = 24,
};

// The textures by slot; null until built.
extern IDirect3DTexture8* texture_slots[kTextureSlots];

// Builds all 24 slots; 0 when every picture decoded and every upload
// succeeded, -1 otherwise (the remaining slots are still built).
int texture_set_init();
// Releases the slots that hold a texture.
void texture_set_release();
