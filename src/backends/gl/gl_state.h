// SPDX-License-Identifier: Zlib
// The OpenGL state the device sets, remembered so that a call setting what is
// already set is skipped. Every such change goes through here; state nobody
// has set yet is unknown, so the first call always reaches OpenGL.
#pragma once

#include <array>
#include <cstdint>

#include "backends/gl/gl_api.h"

class GlStateCache {
public:
    void use_program(GLuint program);
    void bind_vertex_array(GLuint array);
    // GL_ARRAY_BUFFER, or GL_ELEMENT_ARRAY_BUFFER of the one vertex array
    // the device draws with. Each buffer is only ever bound to its own
    // target: WebGL keeps a buffer to the kind of its first binding.
    void bind_buffer(GLenum target, GLuint buffer);
    // Whether the vertex attributes must be pointed anew: false when they were
    // last pointed into the same buffer at the same offset, with the same
    // stride and layout.
    bool vertex_layout_changed(GLuint buffer, GLsizei stride, std::uintptr_t offset, GLuint layout);
    // Texture unit 0 is the only one in use.
    void bind_texture(GLuint texture);
    void bind_sampler(GLuint sampler);
    // GL_FRAMEBUFFER binds both the draw and the read framebuffer.
    void bind_framebuffer(GLenum target, GLuint framebuffer);
    void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    // GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE or GL_SCISSOR_TEST.
    void enable(GLenum capability, bool enabled);
    void blend_func(GLenum source, GLenum destination);
    void cull_face(GLenum face);
    void clear_color(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    void clear_depth(GLfloat depth);

    // OpenGL unbinds what is deleted: the cache follows.
    void forget_texture(GLuint texture);
    void forget_buffer(GLuint buffer);
    // Everything unknown again, as after the device's own objects have gone.
    void forget_all() { *this = GlStateCache{}; }

private:
    static constexpr GLuint kUnknown = ~GLuint{0};

    GLuint program_ = kUnknown;
    GLuint vertex_array_ = kUnknown;
    GLuint array_buffer_ = kUnknown;
    GLuint element_buffer_ = kUnknown;
    struct VertexLayout {
        GLuint buffer = kUnknown;
        GLsizei stride = 0;
        std::uintptr_t offset = 0;
        GLuint layout = kUnknown;
        bool operator==(const VertexLayout&) const = default;
    } vertex_layout_;
    GLuint texture_ = kUnknown;
    GLuint sampler_ = kUnknown;
    GLuint draw_framebuffer_ = kUnknown;
    GLuint read_framebuffer_ = kUnknown;
    std::array<GLint, 4> viewport_{-1, -1, -1, -1};
    // Enabled, disabled or unknown (-1): blend, depth test, cull face, scissor test.
    std::array<int, 4> capabilities_{-1, -1, -1, -1};
    std::array<GLenum, 2> blend_func_{kUnknown, kUnknown};
    GLenum cull_face_ = kUnknown;
    std::array<GLfloat, 4> clear_color_{-1.0f, -1.0f, -1.0f, -1.0f};
    GLfloat clear_depth_ = -1.0f;
};
