// SPDX-License-Identifier: Zlib
// For tests: how far the text has risen, in pixels (0 at start-up, wrapped
// every 5400.606), and which 142 line records of 70 bytes it reads (null: the
// embedded scroll text, and what init leaves as it found it).
#pragma once

float text_scroller_position();
void text_scroller_set_position(float position);
void text_scroller_use_text(const unsigned char* records);
