// SPDX-License-Identifier: Zlib
// The shader programs draws use: pre-transformed vertices placed where
// Direct3D puts them, and texture stage 0 of the fixed pipeline. Each state of
// stage 0 a draw meets gets a program of its own, made on first use, so that
// the rasteriser runs no branch per fragment.
#pragma once

#include <array>
#include <string>

#include "backends/gl/gl_api.h"
#include "backends/gl/gl_state.h"
#include "platform/d3d8.h"
#include "platform/frame_scale.h"

// Where the colour or the alpha of a fragment comes from.
enum class StageSource : unsigned char { diffuse, texel, product };

// What tells one program from another.
struct ProgramKey {
    StageSource color = StageSource::diffuse;
    StageSource alpha = StageSource::diffuse;
    // The texel lies at the fragment's place in a point sprite, not at the
    // vertices' texture coordinates.
    bool sprite = false;

    bool samples_texture() const { return color != StageSource::diffuse || alpha != StageSource::diffuse; }
    bool operator==(const ProgramKey&) const = default;
};

// The program for a draw: with no texture bound, the diffuse colour alone;
// otherwise stage 0's colour and alpha operations as Direct3D numbers them
// (2 the first argument, the texture; 4 the product with the diffuse colour;
// any other the diffuse colour), the texel taken at the point sprite's own
// coordinate when point sprites are on and points are drawn.
ProgramKey program_key(bool textured, DWORD color_op, DWORD alpha_op, bool sprite);

// The shaders' text, made in this one place. The nudge divisor: the pixel
// centres are moved by 1 / it toward the top left (see gl_program.cpp).
std::string vertex_shader_text(int nudge_divisor);
std::string fragment_shader_text(const ProgramKey& key, int nudge_divisor);

struct StageProgram {
    GLuint program = 0;
    GLint point_size = -1;
    GLint back_buffer = -1;
    GLint scale = -1;
    // What the point size uniform holds; negative while unknown.
    GLfloat point_size_value = -1.0f;
    // The frame the back buffer and scale uniforms describe; none at first.
    FrameScale frame{0, 0, 0, 0};
};

// Vertex attribute locations.
constexpr GLuint kPositionAttribute = 0;  // x, y, z, rhw
constexpr GLuint kDiffuseAttribute = 1;   // 0xAARRGGBB
constexpr GLuint kTexcoordAttribute = 2;  // u, v

// The programs of one device, each built the first time it is asked for.
class StagePrograms {
public:
    explicit StagePrograms(GlStateCache& state);
    ~StagePrograms();
    StagePrograms(const StagePrograms&) = delete;
    StagePrograms& operator=(const StagePrograms&) = delete;

    // False when the vertex shader, which every program shares, did not
    // compile (with the compiler's words on stderr).
    bool usable() const { return vertex_shader_ != 0; }
    // The frame the programs draw into from now on: the back buffer's size
    // and its scale of the show's pixels.
    void set_frame(const FrameScale& frame) { frame_ = frame; }
    // The program for the key, in use and drawing into the frame; null when
    // it did not build (with the reason on stderr).
    StageProgram* use(const ProgramKey& key);

private:
    static constexpr std::size_t kKeys = 3 * 3 * 2;
    static std::size_t slot_of(const ProgramKey& key);
    StageProgram build(const ProgramKey& key);

    GlStateCache& state_;
    FrameScale frame_;
    int nudge_divisor_;
    GLuint vertex_shader_ = 0;
    std::array<StageProgram, kKeys> programs_{};
    // Keys whose program failed to build, so that it is tried only once.
    std::array<bool, kKeys> failed_{};
};
