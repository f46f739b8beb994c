// SPDX-License-Identifier: Zlib
// Textures made from raw pixels already in the texture's own format.
#pragma once

#include "platform/d3d8.h"

// Creates a managed texture of width×height with the given levels on the
// device and copies source into it row by row at the surfaces' pitch: level 0
// first, each smaller level right after. The texture stays in *texture once
// created, also when a later step fails. 0 on success, -1 on failure.
int texture_upload(const void* source, IDirect3DTexture8** texture, INT width, INT height, D3DFORMAT format,
                   UINT levels);
