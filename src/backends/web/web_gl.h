// SPDX-License-Identifier: Zlib
// WebGL 2 on the page's canvas: what the OpenGL Direct3D draws in, in the
// browser.
#pragma once

#include <emscripten/html5_webgl.h>

#include <memory>

#include "backends/gl/gl_window.h"

// The canvas has one WebGL 2 context for the page's whole life, made when
// the show first asks for one: every run of the show in the page draws in it.
class WebGlWindows final : public GlWindowSystem {
public:
    // The canvas's context, made current; null, with the reason on stderr,
    // when the browser has no WebGL 2.
    std::shared_ptr<GlContext> create_context() override;
    // The page, not the show, makes the canvas fill the screen.
    void cover_display() override {}

private:
    // Until a context is made: 0, or what emscripten said instead of one.
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
};
