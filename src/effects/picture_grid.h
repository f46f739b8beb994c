// SPDX-License-Identifier: Zlib
// The alpha-masked picture, drawn as a 3×3 grid of 256-pixel tiles.
#pragma once

int picture_grid_init();
void picture_grid_render();
void picture_grid_release();
