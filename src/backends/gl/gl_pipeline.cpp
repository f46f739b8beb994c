// SPDX-License-Identifier: Zlib
#include "backends/gl/gl_pipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Float render states hold the float's bits. (memcpy: the browser build's
// standard library has no std::bit_cast.)
DWORD float_bits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The entry for a Direct3D value, or the fallback for one the table lacks.
template <typename Entry, std::size_t size>
Entry look_up(const std::array<Entry, size>& table, DWORD value, Entry fallback) {
    return value < size ? table[value] : fallback;
}

// Blend factors by D3DBLEND value; those the device does not know blend by one.
constexpr std::array<GLenum, 7> kBlendFactors = {
    GL_ONE,                  // (no factor 0)
    GL_ZERO,                 // D3DBLEND_ZERO
    GL_ONE,                  // D3DBLEND_ONE
    GL_SRC_COLOR,            // D3DBLEND_SRCCOLOR
    GL_ONE_MINUS_SRC_COLOR,  // D3DBLEND_INVSRCCOLOR
    GL_SRC_ALPHA,            // D3DBLEND_SRCALPHA
    GL_ONE_MINUS_SRC_ALPHA,  // D3DBLEND_INVSRCALPHA
};

// Texture addressing by D3DTADDRESS value: clamp, or else wrap.
constexpr std::array<GLint, 4> kAddressModes = {GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_CLAMP_TO_EDGE};

// Minification by D3DTEXF value of the mip filter (none, point, linear), then
// of the filter (point or linear).
constexpr std::array<std::array<GLint, 2>, 3> kMinFilters = {{
    {GL_NEAREST, GL_LINEAR},
    {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
    {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
}};

// Direct3D culls by the winding seen on screen. The framebuffer holds the
// picture upright (its y runs up, and so do the vertices' after the flip in
// the shader), so a winding seen on screen is OpenGL's: counter-clockwise
// faces are OpenGL's front faces.
struct Culling {
    bool enabled;
    GLenum face;
};
constexpr Culling kCullCounterClockwise{true, GL_FRONT};
// By D3DCULL value: none, clockwise, counter-clockwise (also the default).
constexpr std::array<Culling, 4> kCullModes = {kCullCounterClockwise, Culling{false, GL_BACK}, Culling{true, GL_BACK},
                                               kCullCounterClockwise};

struct PrimitiveRule {
    GLenum mode;
    GLsizei (*vertices)(UINT primitive_count);
};
// By D3DPRIMITIVETYPE value; no vertex count for a type the device does not draw.
constexpr std::array<PrimitiveRule, 6> kPrimitives = {{
    {0, nullptr},
    {GL_POINTS, [](UINT count) { return static_cast<GLsizei>(count); }},
    {0, nullptr},
    {0, nullptr},
    {GL_TRIANGLES, [](UINT count) { return static_cast<GLsizei>(count * 3); }},
    {GL_TRIANGLE_STRIP, [](UINT count) { return count ? static_cast<GLsizei>(count + 2) : 0; }},
}};

GLint min_filter(DWORD filter, DWORD mip_filter) {
    return look_up(kMinFilters, mip_filter, kMinFilters[0])[filter == D3DTEXF_LINEAR ? 1 : 0];
}

float float_state(const RenderStates& states, D3DRENDERSTATETYPE state) {
    float value;
    std::memcpy(&value, &states[state], sizeof value);
    return value;
}

}  // namespace

RenderStates default_render_states(bool depth_buffer) {
    RenderStates states{};
    states[D3DRS_ZENABLE] = depth_buffer ? TRUE : FALSE;
    states[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    states[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    states[D3DRS_CULLMODE] = 3;  // counter-clockwise
    states[D3DRS_LIGHTING] = TRUE;
    states[D3DRS_POINTSIZE] = float_bits(1.0f);
    states[D3DRS_POINTSIZE_MIN] = float_bits(0.0f);
    states[D3DRS_POINTSCALE_A] = float_bits(1.0f);
    return states;
}

bool primitives_of(D3DPRIMITIVETYPE type, UINT primitive_count, Primitives& primitives) {
    const PrimitiveRule rule = look_up(kPrimitives, type, kPrimitives[0]);
    if (!rule.vertices) return false;
    primitives = {rule.mode, rule.vertices(primitive_count)};
    return true;
}

GlPipeline::GlPipeline(GlStateCache& state) : state_(state), programs_(state) {
    glGenVertexArrays(1, &vertex_array_);
    glGenBuffers(1, &user_vertices_);
    glGenSamplers(1, &sampler_);
    // The one vertex array stays bound: index buffers are bound into it
    // whenever they are filled.
    state_.bind_vertex_array(vertex_array_);
#ifndef VELTRANE_OPENGL_ES
    // Always on in OpenGL ES.
    glEnable(GL_PROGRAM_POINT_SIZE);
#endif
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
}

GlPipeline::~GlPipeline() {
    state_.bind_vertex_array(0);
    glDeleteVertexArrays(1, &vertex_array_);
    state_.forget_buffer(user_vertices_);
    glDeleteBuffers(1, &user_vertices_);
    state_.bind_sampler(0);
    glDeleteSamplers(1, &sampler_);
}

void GlPipeline::set_frame(const FrameScale& frame) {
    programs_.set_frame(frame);
    point_scale_ = frame.points();
}

GLuint GlPipeline::upload_vertices(const void* vertices, GLsizeiptr bytes) {
    state_.bind_buffer(GL_ARRAY_BUFFER, user_vertices_);
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STREAM_DRAW);
    return user_vertices_;
}

bool GlPipeline::prepare(GLuint buffer, UINT stride, UINT first_vertex, const DrawState& draw, GLenum mode) {
    const bool sprite = mode == GL_POINTS && draw.render_states[D3DRS_POINTSPRITEENABLE] != FALSE;
    StageProgram* program =
        programs_.use(program_key(draw.texture != nullptr, draw.stage0.color_op, draw.stage0.alpha_op, sprite));
    if (!program) return false;
    state_.bind_vertex_array(vertex_array_);
    point_attributes(buffer, stride, first_vertex, draw.fvf);
    apply_render_states(draw, *program);
    apply_stage0(draw);
    return true;
}

void GlPipeline::point_attributes(GLuint buffer, UINT stride, UINT first_vertex, DWORD fvf) {
    const auto gl_stride = static_cast<GLsizei>(stride);
    std::uintptr_t offset = std::uintptr_t{first_vertex} * stride;
    if (!state_.vertex_layout_changed(buffer, gl_stride, offset, fvf)) return;
    state_.bind_buffer(GL_ARRAY_BUFFER, buffer);
    glVertexAttribPointer(kPositionAttribute, 4, GL_FLOAT, GL_FALSE, gl_stride, reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(kPositionAttribute);
    offset += 4 * sizeof(float);
    if (fvf & D3DFVF_DIFFUSE) {
        // 0xAARRGGBB lies in memory as blue, green, red, alpha: the shader
        // puts the four bytes in order.
        glVertexAttribPointer(kDiffuseAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, gl_stride,
                              reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(kDiffuseAttribute);
        offset += sizeof(D3DCOLOR);
    } else {
        glDisableVertexAttribArray(kDiffuseAttribute);
        glVertexAttrib4f(kDiffuseAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (fvf & D3DFVF_TEX1) {
        glVertexAttribPointer(kTexcoordAttribute, 2, GL_FLOAT, GL_FALSE, gl_stride,
                              reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(kTexcoordAttribute);
    } else {
        glDisableVertexAttribArray(kTexcoordAttribute);
        glVertexAttrib2f(kTexcoordAttribute, 0.0f, 0.0f);
    }
}

void GlPipeline::apply_render_states(const DrawState& draw, StageProgram& program) {
    const RenderStates& states = draw.render_states;
    const bool blending = states[D3DRS_ALPHABLENDENABLE] != FALSE;
    state_.enable(GL_BLEND, blending);
    if (blending)
        state_.blend_func(look_up(kBlendFactors, states[D3DRS_SRCBLEND], GLenum{GL_ONE}),
                          look_up(kBlendFactors, states[D3DRS_DESTBLEND], GLenum{GL_ONE}));
    state_.enable(GL_DEPTH_TEST, states[D3DRS_ZENABLE] && draw.depth_buffer);
    const Culling culling = look_up(kCullModes, states[D3DRS_CULLMODE], kCullCounterClockwise);
    state_.enable(GL_CULL_FACE, culling.enabled);
    if (culling.enabled) state_.cull_face(culling.face);

    const float point_size =
        std::max(float_state(states, D3DRS_POINTSIZE), float_state(states, D3DRS_POINTSIZE_MIN)) * point_scale_;
    if (point_size != program.point_size_value) {
        program.point_size_value = point_size;
        glUniform1f(program.point_size, point_size);
    }
}

void GlPipeline::apply_stage0(const DrawState& draw) {
    const TextureStage& stage = draw.stage0;
    if (!draw.texture) return;
    state_.bind_texture(draw.texture->name());
    state_.bind_sampler(sampler_);
    set_sampler(GL_TEXTURE_MAG_FILTER, sampler_parameters_.mag_filter,
                stage.mag_filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // A texture of one level has nothing to filter between: without a mip
    // filter the rasteriser skips choosing a level for every pixel.
    const DWORD mip_filter = draw.texture->levels() > 1 ? stage.mip_filter : D3DTEXF_NONE;
    set_sampler(GL_TEXTURE_MIN_FILTER, sampler_parameters_.min_filter, min_filter(stage.min_filter, mip_filter));
    set_sampler(GL_TEXTURE_WRAP_S, sampler_parameters_.wrap_s,
                look_up(kAddressModes, stage.address_u, GLint{GL_REPEAT}));
    set_sampler(GL_TEXTURE_WRAP_T, sampler_parameters_.wrap_t,
                look_up(kAddressModes, stage.address_v, GLint{GL_REPEAT}));
}

void GlPipeline::set_sampler(GLenum parameter, GLint& cached, GLint value) {
    if (cached == value) return;
    cached = value;
    glSamplerParameteri(sampler_, parameter, value);
}
