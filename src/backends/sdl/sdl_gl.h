// SPDX-License-Identifier: Zlib
// OpenGL in the SDL host's window: what the OpenGL Direct3D draws in.
#pragma once

#include <memory>

#include "backends/gl/gl_window.h"
#include "backends/sdl/sdl_host.h"

// How the SDL host must make its window for OpenGL to draw into it.
SdlWindowSetup sdl_gl_window_setup();

// Contexts on the host's window; the host outlives this and every context.
class SdlGlWindows final : public GlWindowSystem {
public:
    explicit SdlGlWindows(const SdlHost& host) : host_(host) {}

    std::shared_ptr<GlContext> create_context() override;
    void cover_display() override;

private:
    const SdlHost& host_;
};
