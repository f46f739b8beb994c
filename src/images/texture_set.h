// The 24 textures the effects draw with, built at start-up.
#pragma once

#include "platform/d3d8.h"

// 0–8 picture tiles, 9–10 glyph atlases, 11–22 background tiles, 23 the
// particle sprite; null until built.
constexpr int kTextureSlots = 24;
extern IDirect3DTexture8* texture_slots[kTextureSlots];

int texture_set_init();
void texture_set_release();
