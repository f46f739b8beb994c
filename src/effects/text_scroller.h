// The scroll text, rising through its window and fading at its edges.
#pragma once

int text_scroller_init();
void text_scroller_render();
void text_scroller_release();

// For tests: how far the text has risen, in pixels (0 at start-up, wrapped
// every 5400.606), and which 142 line records of 70 bytes it reads (null: the
// embedded scroll text).
float text_scroller_position();
void text_scroller_set_position(float position);
void text_scroller_use_text(const unsigned char* records);
