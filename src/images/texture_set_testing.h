// SPDX-License-Identifier: Zlib
// For tests: the JPEG files the texture set is cut from, the embedded ones
// unless a test points them elsewhere.
#pragma once

#include "assets/assets.h"

struct TextureSetPictures {
    const assets::EmbeddedFile* picture;
    const assets::EmbeddedFile* mask;
    const assets::EmbeddedFile* background;
};
extern TextureSetPictures texture_set_pictures;
