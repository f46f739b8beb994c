// SPDX-License-Identifier: Zlib
// What the page (src/backends/web/page.html) calls to run the show: start on
// the viewer's gesture, a turn in each animation frame until one says the
// loop has ended, then the end. It may start the show again after its end:
// every unit's init resets its state. Linked into each page's entry point.
#include <emscripten/emscripten.h>

#include "app/shell.h"

extern "C" {
EMSCRIPTEN_KEEPALIVE void veltrane_show_start() { shell_start(); }
EMSCRIPTEN_KEEPALIVE int veltrane_show_turn() { return shell_turn() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void veltrane_show_end() { shutdown_program(nullptr); }
}
