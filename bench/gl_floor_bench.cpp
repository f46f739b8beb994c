// SPDX-License-Identifier: Zlib
// The floor under the show's frame: a bare OpenGL program drawing what the
// show draws in an average frame, with one small shader per state and none of
// the Direct3D layer. Every frame, into a 1024×768 framebuffer with a depth
// buffer as the show's back buffer: a clear of colour and depth, 12 untextured
// opaque strips (the rays) and 2 untextured opaque quads, together 0.56
// screens; one draw of 64 point sprites of 32 pixels darkening what they
// cover; 9 textured blended tiles of 256×256 pixels and 2 draws of glyph
// quads, together 0.86 screens. Frames are paced as veltrane-capture paces
// them without output: each frame waits for the one before it.
//
// Usage: veltrane_gl_floor_bench [FRAMES] [WIDTHxHEIGHT]   (default 1200,
// veltrane-capture --fps 60 --seconds 20, and 1024x768). At another size the
// same mix is drawn scaled to it, as the show's frame is drawn at
// veltrane-capture --size: the framebuffer and viewport of that size, the
// point sprites as much larger. Prints the mean milliseconds per frame,
// counted as veltrane-capture counts them: from the first frame to the end
// of the last; and how long the first and the tenth frame took, each finished
// before the next started.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bare_gl.h"

namespace {

// The mix's own pixels.
constexpr int kWidth = 1024, kHeight = 768;

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t color;  // 0xAARRGGBB
    float u, v;
};

constexpr char kVertexShader[] = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 texcoord;
uniform float point_size;
out vec4 vertex_color;
out vec2 vertex_texcoord;
void main() {
    gl_Position = vec4(position.x / 512.0 - 1.0, 1.0 - position.y / 384.0, 0.0, 1.0);
    gl_PointSize = point_size;
    vertex_color = color;
    vertex_texcoord = texcoord;
}
)";

// One fragment shader per state the frame draws in.
constexpr const char* kFragmentMains[] = {
    // untextured
    "fragment = vertex_color;",
    // textured, the texture's alpha
    "vec4 texel = texture(image, vertex_texcoord); fragment = vec4(texel.rgb * vertex_color.rgb, texel.a);",
    // textured, alpha modulated
    "fragment = texture(image, vertex_texcoord) * vertex_color;",
    // point sprite
    "vec4 texel = texture(image, gl_PointCoord); fragment = vec4(texel.rgb * vertex_color.rgb, texel.a);",
};
enum Program { kUntextured, kTextured, kModulated, kSprite };

GLuint compile(GLenum kind, const std::string& text) {
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
        std::exit(1);
    }
    return shader;
}

GLuint program_of(GLuint vertex, const char* main_body) {
    const std::string text = std::string("#version 330 core\nin vec4 vertex_color;\nin vec2 vertex_texcoord;\n") +
                             "uniform sampler2D image;\nout vec4 fragment;\nvoid main() { " + main_body + " }\n";
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, text);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(fragment);
    return program;
}

GLuint texture_of(int width, int height, GLenum internal_format, GLenum format, GLenum type, const void* pixels,
                  GLint filter, GLint wrap) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format, type, pixels);
    return texture;
}

void add_quad(std::vector<Vertex>& vertices, float left, float top, float right, float bottom, std::uint32_t color) {
    vertices.push_back({left, top, 0.5f, 1.0f, color, 0.0f, 0.0f});
    vertices.push_back({right, top, 0.5f, 1.0f, color, 1.0f, 0.0f});
    vertices.push_back({left, bottom, 0.5f, 1.0f, color, 0.0f, 1.0f});
    vertices.push_back({right, bottom, 0.5f, 1.0f, color, 1.0f, 1.0f});
}

// Where each part of the frame lies in the one vertex buffer.
struct Frame {
    std::vector<Vertex> vertices;
    GLint rays = 0, points = 0, tiles = 0, bands = 0;
    std::vector<std::uint16_t> glyph_indices;
    GLsizei first_glyphs = 0, second_glyphs = 0;  // indices
};

// Twelve rays of 65 vertex pairs from (230, 438) outward, as the show's
// sunburst at rest; 64 sprites over the fountain's area; the picture's nine
// tiles; 80 glyph quads of 30×37 pixels; two black bands across the top and
// the bottom, 21 pixels high.
Frame make_frame() {
    Frame frame;
    auto& v = frame.vertices;
    frame.rays = static_cast<GLint>(v.size());
    for (int ray = 0; ray < 12; ++ray) {
        const double a = ray * 3.141592 / 6.0, c = a + 3.141592 / 12.0;
        for (int j = 0; j < 65; ++j) {
            const float radius = static_cast<float>(j * 16);
            for (double angle : {a, c})
                v.push_back({static_cast<float>(std::cos(angle)) * radius + 230.0f,
                             static_cast<float>(std::sin(angle)) * radius + 438.0f, 0.5f, 1.0f, 0xFFFFFF00u, 0, 0});
        }
    }
    frame.points = static_cast<GLint>(v.size());
    for (int i = 0; i < 64; ++i)
        v.push_back({486.0f + static_cast<float>((i * 37) % 400), 282.0f - static_cast<float>((i * 53) % 240), 0.5f,
                     0.5f, 0xFFFFFFFFu, 0, 0});
    frame.tiles = static_cast<GLint>(v.size());
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            add_quad(v, 256.0f * column, 256.0f * row, 256.0f * (column + 1), 256.0f * (row + 1), 0xFFFFFFFFu);
    const auto glyphs = static_cast<int>(v.size());
    for (int quad = 0; quad < 80; ++quad) {
        const float left = 770.0f + 30.0f * static_cast<float>(quad % 8), top = 100.0f + 37.0f * (quad / 8);
        add_quad(v, left, top, left + 30.0f, top + 37.0f, 0xFFFFFFFFu);
        const int first = glyphs + 4 * quad;
        for (int corner : {0, 1, 2, 2, 1, 3}) frame.glyph_indices.push_back(static_cast<std::uint16_t>(first + corner));
    }
    frame.first_glyphs = 60 * 6;
    frame.second_glyphs = 20 * 6;
    frame.bands = static_cast<GLint>(v.size());
    add_quad(v, 0.0f, 0.0f, 1024.0f, 21.0f, 0xFF000000u);
    add_quad(v, 0.0f, 747.0f, 1024.0f, 768.0f, 0xFF000000u);
    return frame;
}

double milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1200;
    int width = kWidth, height = kHeight;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) return 2;
    BareGl gl;
    if (frames < 1 || width < 1 || height < 1 || !bare_gl_open(gl)) return 1;

    GLuint framebuffer = 0, color = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, width, height);

    const GLuint vertex_shader = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint programs[4];
    const float point_size = 32.0f * std::min(static_cast<float>(width) / kWidth, static_cast<float>(height) / kHeight);
    for (int i = 0; i < 4; ++i) {
        programs[i] = program_of(vertex_shader, kFragmentMains[i]);
        glUseProgram(programs[i]);
        glUniform1f(glGetUniformLocation(programs[i], "point_size"), point_size);
    }
    glEnable(GL_PROGRAM_POINT_SIZE);

    // The picture's tiles: opaque on the left, fading out to the right.
    std::vector<std::uint32_t> tile(256 * 256);
    GLuint tiles[9];
    for (int i = 0; i < 9; ++i) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                tile[y * 256 + x] = static_cast<std::uint32_t>(std::max(0, 255 - (i % 3) * 100 - x / 3)) << 24 |
                                    static_cast<std::uint32_t>((x * 7 + y * 3 + i * 40) & 0xFF) << 16 |
                                    static_cast<std::uint32_t>((x + y) & 0xFF) << 8 | 0x40u;
        tiles[i] = texture_of(256, 256, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, tile.data(), GL_NEAREST, GL_REPEAT);
    }
    std::vector<std::uint16_t> atlas(256 * 256);
    for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    GLuint atlases[2];
    for (GLuint& texture : atlases)
        texture = texture_of(256, 256, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, atlas.data(), GL_LINEAR,
                             GL_CLAMP_TO_EDGE);
    std::vector<std::uint16_t> blob(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
            const auto level = static_cast<unsigned>(std::lrint(std::max(0.0, 1.0 - d) * 31.0));
            blob[y * 32 + x] = static_cast<std::uint16_t>(level << 11 | (level * 2) << 5 | level);
        }
    const GLuint sprite =
        texture_of(32, 32, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, blob.data(), GL_LINEAR, GL_REPEAT);

    const Frame frame = make_frame();
    GLuint vertex_array = 0, vertex_buffer = 0, index_buffer = 0;
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    glGenBuffers(1, &vertex_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    const auto vertex_bytes = static_cast<GLsizeiptr>(frame.vertices.size() * sizeof(Vertex));
    glBufferData(GL_ARRAY_BUFFER, vertex_bytes, nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
    for (GLuint attribute : {0u, 1u, 2u}) glEnableVertexAttribArray(attribute);
    glGenBuffers(1, &index_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.glyph_indices.size() * 2),
                 frame.glyph_indices.data(), GL_STATIC_DRAW);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);

    GLsync previous_frame = nullptr;
    const auto start = std::chrono::steady_clock::now();
    auto ninth_end = start;
    double first_frame = 0.0, tenth_frame = 0.0;
    for (long n = 0; n < frames; ++n) {
        // The show's vertices change every frame.
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertex_bytes, frame.vertices.data());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        glUseProgram(programs[kUntextured]);
        glDisable(GL_BLEND);
        for (int ray = 0; ray < 12; ++ray) glDrawArrays(GL_TRIANGLE_STRIP, frame.rays + ray * 130, 130);

        glUseProgram(programs[kSprite]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glBindTexture(GL_TEXTURE_2D, sprite);
        glDrawArrays(GL_POINTS, frame.points, 64);

        glUseProgram(programs[kTextured]);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (int i = 0; i < 9; ++i) {
            glBindTexture(GL_TEXTURE_2D, tiles[i]);
            glDrawArrays(GL_TRIANGLE_STRIP, frame.tiles + 4 * i, 4);
        }

        glUseProgram(programs[kModulated]);
        glBindTexture(GL_TEXTURE_2D, atlases[0]);
        glDrawElements(GL_TRIANGLES, frame.first_glyphs, GL_UNSIGNED_SHORT, nullptr);
        glBindTexture(GL_TEXTURE_2D, atlases[1]);
        glDrawElements(GL_TRIANGLES, frame.second_glyphs, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(std::uintptr_t{2} * frame.first_glyphs));

        glUseProgram(programs[kUntextured]);
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, frame.bands, 4);
        glDrawArrays(GL_TRIANGLE_STRIP, frame.bands + 4, 4);

        if (n < 10) {
            glFinish();
            const auto now = std::chrono::steady_clock::now();
            if (n == 0) first_frame = milliseconds(now - start);
            if (n == 9) tenth_frame = milliseconds(now - ninth_end);
            ninth_end = now;
        }
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        if (previous_frame) {
            glClientWaitSync(previous_frame, 0, GL_TIMEOUT_IGNORED);
            glDeleteSync(previous_frame);
        }
        previous_frame = fence;
    }
    glClientWaitSync(previous_frame, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(previous_frame);
    const double elapsed = milliseconds(std::chrono::steady_clock::now() - start);
    std::printf(
        "veltrane_gl_floor_bench: %dx%d, %ld frames, %.3f ms per frame; frame 1 took %.3f ms, frame 10 %.3f ms\n",
        width, height, frames, elapsed / frames, first_frame, tenth_frame);
    bare_gl_close(gl);
    return 0;
}
