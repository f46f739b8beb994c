// SPDX-License-Identifier: Zlib
// The scroll text, rising through its window and fading at its edges.
#pragma once

int text_scroller_init();
void text_scroller_render();
void text_scroller_release();
