// SPDX-License-Identifier: Zlib
// The floor under the show's start-up: SDL's video, a window and an OpenGL
// 3.3 core context on the offscreen driver, as veltrane-capture makes them,
// then one frame that clears and swaps. Prints the milliseconds from the
// moment given (bash's $EPOCHREALTIME, taken just before the program was
// started) until that frame has finished.
//
// Usage: veltrane_gl_context_bench EPOCH_SECONDS
#include "bare_gl.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrane_gl_context_bench EPOCH_SECONDS\n");
        return 2;
    }
    BareGl gl;
    if (!bare_gl_open(gl)) return 1;
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(gl.window);
    glFinish();
    std::printf("veltrane_gl_context_bench: first frame finished %.3f ms after the start\n",
                milliseconds_since(argv[1]));
    bare_gl_close(gl);
    return 0;
}
