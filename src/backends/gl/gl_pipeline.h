// SPDX-License-Identifier: Zlib
// How the device's Direct3D 8 state becomes OpenGL state for a draw: the
// shader program, the vertex layout, blending, depth, culling and texture
// stage 0. Direct3D's values are turned into OpenGL's through tables, and
// only what differs from what is already set reaches OpenGL.
#pragma once

#include <array>

#include "backends/gl/gl_program.h"
#include "backends/gl/gl_resources.h"
#include "backends/gl/gl_state.h"
#include "platform/d3d8.h"

using RenderStates = std::array<DWORD, 256>;

// Render states as a freshly created Direct3D 8 device has them.
RenderStates default_render_states(bool depth_buffer);

// Stage 0 as Direct3D 8 starts it: colour = texture × diffuse, alpha = texture.
struct TextureStage {
    DWORD color_op = D3DTOP_MODULATE;
    DWORD color_arg1 = D3DTA_TEXTURE;
    DWORD color_arg2 = D3DTA_CURRENT;
    DWORD alpha_op = D3DTOP_SELECTARG1;
    DWORD alpha_arg1 = D3DTA_TEXTURE;
    DWORD alpha_arg2 = D3DTA_CURRENT;
    DWORD address_u = D3DTADDRESS_WRAP;
    DWORD address_v = D3DTADDRESS_WRAP;
    DWORD mag_filter = D3DTEXF_POINT;
    DWORD min_filter = D3DTEXF_POINT;
    DWORD mip_filter = D3DTEXF_NONE;
};

// What a draw takes from the device's state.
struct DrawState {
    const RenderStates& render_states;
    const TextureStage& stage0;
    const GlTexture* texture;  // null: the diffuse colour alone
    DWORD fvf;
    bool depth_buffer;
};

// The primitives the device draws, as OpenGL takes them.
struct Primitives {
    GLenum mode;
    GLsizei vertices;
};
// False for a primitive type the device does not draw.
bool primitives_of(D3DPRIMITIVETYPE type, UINT primitive_count, Primitives& primitives);

class GlPipeline {
public:
    explicit GlPipeline(GlStateCache& state);
    ~GlPipeline();
    GlPipeline(const GlPipeline&) = delete;
    GlPipeline& operator=(const GlPipeline&) = delete;

    // False when the shaders cannot be built.
    bool usable() const { return programs_.usable(); }
    // What draws go into from now on: the back buffer's size, and its scale
    // of the show's pixels, by which positions and point sizes grow.
    void set_frame(const FrameScale& frame);

    // Copies vertices from memory into the pipeline's own buffer, whose name
    // it returns.
    GLuint upload_vertices(const void* vertices, GLsizeiptr bytes);
    // Points the vertex attributes into the buffer, from the vertex given
    // on, as the vertex format lays them out, and puts the render states and
    // stage 0 into effect for primitives of the mode given. False when the
    // draw's program cannot be built.
    bool prepare(GLuint buffer, UINT stride, UINT first_vertex, const DrawState& draw, GLenum mode);

private:
    void point_attributes(GLuint buffer, UINT stride, UINT first_vertex, DWORD fvf);
    void apply_render_states(const DrawState& draw, StageProgram& program);
    void apply_stage0(const DrawState& draw);
    void set_sampler(GLenum parameter, GLint& cached, GLint value);

    GlStateCache& state_;
    StagePrograms programs_;
    float point_scale_ = 1.0f;
    GLuint vertex_array_ = 0;
    GLuint user_vertices_ = 0;
    GLuint sampler_ = 0;

    // What the sampler holds; -1 while unknown.
    struct SamplerParameters {
        GLint mag_filter = -1, min_filter = -1, wrap_s = -1, wrap_t = -1;
    } sampler_parameters_;
};
