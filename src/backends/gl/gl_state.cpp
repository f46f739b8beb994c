// SPDX-License-Identifier: Zlib
#include "backends/gl/gl_state.h"

#include <cstddef>

namespace {

// Stores the value and says whether it was new.
template <typename Value>
bool changed(Value& cached, const Value& value) {
    if (cached == value) return false;
    // The cache is updated before OpenGL is told, so a caller that gets true must make the
    // matching call, or the two drift apart.
    cached = value;
    return true;
}

std::size_t capability_slot(GLenum capability) {
    switch (capability) {
    case GL_BLEND: return 0;
    case GL_DEPTH_TEST: return 1;
    case GL_CULL_FACE: return 2;
    // Whatever is not listed above shares this slot, so a second such capability would hide the
    // changes of the first.
    default: return 3;  // GL_SCISSOR_TEST
    }
}

}  // namespace

void GlStateCache::use_program(GLuint program) {
    if (changed(program_, program)) glUseProgram(program);
}

// After a switch the new array's element buffer is not known here, so the next bind of one reaches
// OpenGL even if the name is the same as before.
void GlStateCache::bind_vertex_array(GLuint array) {
    if (!changed(vertex_array_, array)) return;
    glBindVertexArray(array);
    element_buffer_ = kUnknown;  // a binding of the vertex array
}

void GlStateCache::bind_buffer(GLenum target, GLuint buffer) {
    GLuint& cached = target == GL_ARRAY_BUFFER ? array_buffer_ : element_buffer_;
    if (changed(cached, buffer)) glBindBuffer(target, buffer);
}

// True means the caller must set the attribute pointers again, as the new layout is already
// recorded. The buffer takes part because each pointer keeps the buffer it was set with.
bool GlStateCache::vertex_layout_changed(GLuint buffer, GLsizei stride, std::uintptr_t offset, GLuint layout) {
    return changed(vertex_layout_, {buffer, stride, offset, layout});
}

void GlStateCache::bind_texture(GLuint texture) {
    if (changed(texture_, texture)) glBindTexture(GL_TEXTURE_2D, texture);
}

void GlStateCache::bind_sampler(GLuint sampler) {
    if (changed(sampler_, sampler)) glBindSampler(0, sampler);
}

void GlStateCache::bind_framebuffer(GLenum target, GLuint framebuffer) {
    // GL_FRAMEBUFFER counts for both bindings. The target test comes first so that a binding not
    // asked for keeps its cached value. With draw at 0 and read at 5, binding 5 to both issues
    // only the draw call.
    const bool draw = target != GL_READ_FRAMEBUFFER && changed(draw_framebuffer_, framebuffer);
    const bool read = target != GL_DRAW_FRAMEBUFFER && changed(read_framebuffer_, framebuffer);
    if (draw && read) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else if (draw) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    } else if (read) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    }
}

void GlStateCache::viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (changed(viewport_, {x, y, width, height})) glViewport(x, y, width, height);
}

void GlStateCache::enable(GLenum capability, bool enabled) {
    if (!changed(capabilities_[capability_slot(capability)], enabled ? 1 : 0)) return;
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void GlStateCache::blend_func(GLenum source, GLenum destination) {
    if (changed(blend_func_, {source, destination})) glBlendFunc(source, destination);
}

void GlStateCache::cull_face(GLenum face) {
    if (changed(cull_face_, face)) glCullFace(face);
}

void GlStateCache::clear_color(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    if (changed(clear_color_, {red, green, blue, alpha})) glClearColor(red, green, blue, alpha);
}

void GlStateCache::clear_depth(GLfloat depth) {
    if (!changed(clear_depth_, depth)) return;
#ifdef VELTRANE_OPENGL_ES
    glClearDepthf(depth);
#else
    glClearDepth(depth);
#endif
}

void GlStateCache::forget_texture(GLuint texture) {
    // Deleting a bound texture returns the binding to 0, and OpenGL may hand the name out again; a
    // stale entry would then suppress the new texture's bind.
    if (texture_ == texture) texture_ = 0;
}

void GlStateCache::forget_buffer(GLuint buffer) {
    for (GLuint* binding : {&array_buffer_, &element_buffer_})
        if (*binding == buffer) *binding = 0;
    // A new buffer may get the same name, and its layout would then compare equal although the
    // attributes were never pointed at it.
    if (vertex_layout_.buffer == buffer) vertex_layout_ = {};
}
