// SPDX-License-Identifier: Zlib
// Twelve turning yellow rays behind everything, bent by a travelling wave.
#pragma once

int sunburst_init();
void sunburst_render();
void sunburst_release();
