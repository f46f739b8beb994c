// SPDX-License-Identifier: Zlib
// The OpenGL headers the layer is written against, and which OpenGL it is:
// on the desktop libepoxy's, which load every entry point of an OpenGL 3.3
// core context at run time; in the browser OpenGL ES 3.0's, which emscripten
// maps onto WebGL 2. What differs between the two is kept to a few places,
// each under VELTRANE_OPENGL_ES.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#define VELTRANE_OPENGL_ES 1
#else
#include <epoxy/gl.h>
#endif
