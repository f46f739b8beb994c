// The one shader program every draw uses: pre-transformed vertices placed
// where Direct3D puts them, and texture stage 0 of the fixed pipeline.
#pragma once

#include "backends/gl/gl_api.h"
#include "backends/gl/gl_state.h"

struct StageProgram {
    GLuint program = 0;
    GLint has_texture = -1;
    GLint point_sprite = -1;
    GLint point_size = -1;
    GLint color_op = -1;
    GLint alpha_op = -1;
};

// Compiles and links the program for a back buffer of the size given, and
// leaves it in use; a program of 0 when that fails (with the compiler's words
// on stderr).
StageProgram build_stage_program(GlStateCache& state, int back_buffer_width, int back_buffer_height);

// Vertex attribute locations.
constexpr GLuint kPositionAttribute = 0;  // x, y, z, rhw
constexpr GLuint kDiffuseAttribute = 1;   // 0xAARRGGBB
constexpr GLuint kTexcoordAttribute = 2;  // u, v
