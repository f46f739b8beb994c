// SPDX-License-Identifier: Zlib
#include "backends/gl/gl_program.h"

#include <algorithm>

#include "platform/messages.h"

namespace {

// What every shader starts with: the language, and in OpenGL ES the
// precision (which fragment shaders have no default for).
constexpr char kShaderPreamble[] =
#ifdef VELTRANE_OPENGL_ES
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
    "#version 330 core\n";
#endif

// Direct3D puts pixel centres on whole coordinates, OpenGL half a pixel
// further on. A further nudge toward the top left (the vertices' shift is
// half a pixel less the nudge) makes a centre that lies exactly on a left or
// top edge fall inside, and one on a right or bottom edge fall outside, as
// Direct3D's fill rule has it, whatever rule the OpenGL rasteriser follows; it
// also keeps point-sampled texels from landing on their boundaries.
//
// The frame may be drawn at a scale of the show's pixels: a position X lands
// at X · scale, as Direct3D has positions multiplied by the scale, and then
// where Direct3D puts it.
constexpr char kVertexShaderInputs[] = R"(layout(location = 0) in vec4 position;
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec2 texcoord;
uniform vec2 back_buffer;
uniform vec2 scale;
uniform float point_size;
out vec4 vertex_diffuse;
out vec2 vertex_texcoord;
)";

constexpr char kVertexShaderMain[] = R"(
void main() {
    vec2 window = vec2(position.x * scale.x + shift, back_buffer.y - (position.y * scale.y + shift));
    vec2 ndc = window / back_buffer * 2.0 - 1.0;
    float w = 1.0 / position.w;
    gl_Position = vec4(ndc, position.z * 2.0 - 1.0, 1.0) * w;
    gl_PointSize = point_size;
    // The diffuse colour comes in as its bytes lie in memory: blue, green,
    // red, alpha.
    vertex_diffuse = diffuse.bgra;
    vertex_texcoord = texcoord;
}
)";

constexpr char kFragmentShaderInputs[] = R"(in vec4 vertex_diffuse;
in vec2 vertex_texcoord;
uniform sampler2D stage0;
out vec4 fragment;
)";

StageSource source_of(DWORD op) {
    switch (op) {
    case D3DTOP_SELECTARG1: return StageSource::texel;
    case D3DTOP_MODULATE: return StageSource::product;
    default: return StageSource::diffuse;
    }
}

// The nudge is 1/128 pixel, or one step of the rasteriser's sub-pixel grid
// where that is coarser: vertices are snapped to the grid, and a smaller
// nudge is rounded away. (Then the centres on a tile's top edge lie exactly
// on the seam, and the browser's software WebGL, SwiftShader, whose grid is
// 1/16 pixel, gives them to the tile above, which samples its texture there
// at v = 1, wrapped round to its first row: a line along every seam. Mesa's
// llvmpipe has a grid of 1/256.)
constexpr int kFinestNudgeDivisor = 128;

int nudge_divisor() {
    GLint bits = 0;
    glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
    return 1 << std::clamp(bits, 4, 7);  // OpenGL asks for at least 4 bits
}

// Textures are sampled where a nudge of 1/128 pixel puts the pixel centre,
// whatever the nudge: a larger one moves the texels under the pixels, by
// enough to turn a point-sampled picture by a row, and to change linear
// filtering. The coordinate is moved back by the difference, along its
// derivatives: toward the left and the top, which is up the window.
std::string sampled_at_function(int nudge_divisor) {
    if (nudge_divisor == kFinestNudgeDivisor) return "\nvec2 sampled_at(vec2 coordinate) { return coordinate; }\n";
    return "\nconst float give_back = 1.0 / " + std::to_string(nudge_divisor) + ".0 - 1.0 / " +
           std::to_string(kFinestNudgeDivisor) +
           ".0;\nvec2 sampled_at(vec2 coordinate) {\n"
           "    return coordinate + (dFdy(coordinate) - dFdx(coordinate)) * give_back;\n}\n";
}

const char* expression_of(StageSource source) {
    switch (source) {
    case StageSource::texel: return "texel";
    case StageSource::product: return "texel * vertex_diffuse";
    default: return "vertex_diffuse";
    }
}

GLuint compile(GLenum kind, const std::string& text) {
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    say("gl", MessageLevel::Error, "a shader did not compile: %s", log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

ProgramKey program_key(bool textured, DWORD color_op, DWORD alpha_op, bool sprite) {
    if (!textured) return {};
    ProgramKey key{source_of(color_op), source_of(alpha_op), false};
    key.sprite = sprite && key.samples_texture();
    return key;
}

// The nudge goes in as a constant, as if written in the source; the back
// buffer's size and the scale are uniforms, which follow the frame.
std::string vertex_shader_text(int nudge_divisor) {
    return std::string(kShaderPreamble) + kVertexShaderInputs + "\nconst float shift = 0.5 - 1.0 / " +
           std::to_string(nudge_divisor) + ".0;\n" + kVertexShaderMain;
}

std::string fragment_shader_text(const ProgramKey& key, int nudge_divisor) {
    std::string text = std::string(kShaderPreamble) + kFragmentShaderInputs;
    if (key.samples_texture()) text += sampled_at_function(nudge_divisor);
    text += "\nvoid main() {\n";
    if (key.samples_texture())
        text += std::string("    vec4 texel = texture(stage0, sampled_at(") +
                (key.sprite ? "gl_PointCoord" : "vertex_texcoord") + "));\n";
    text += std::string("    fragment = vec4((") + expression_of(key.color) + ").rgb, (" + expression_of(key.alpha) +
            ").a);\n}\n";
    return text;
}

StagePrograms::StagePrograms(GlStateCache& state)
    : state_(state),
      nudge_divisor_(nudge_divisor()),
      vertex_shader_(compile(GL_VERTEX_SHADER, vertex_shader_text(nudge_divisor_))) {}

StagePrograms::~StagePrograms() {
    state_.use_program(0);
    for (const StageProgram& stage : programs_) glDeleteProgram(stage.program);
    glDeleteShader(vertex_shader_);
}

std::size_t StagePrograms::slot_of(const ProgramKey& key) {
    return (static_cast<std::size_t>(key.color) * 3 + static_cast<std::size_t>(key.alpha)) * 2 + (key.sprite ? 1 : 0);
}

StageProgram* StagePrograms::use(const ProgramKey& key) {
    const std::size_t slot = slot_of(key);
    StageProgram& stage = programs_[slot];
    if (!stage.program && !failed_[slot]) {
        stage = build(key);
        failed_[slot] = stage.program == 0;
    }
    if (!stage.program) return nullptr;
    state_.use_program(stage.program);
    if (stage.frame != frame_) {
        stage.frame = frame_;
        glUniform2f(stage.back_buffer, static_cast<GLfloat>(frame_.frame_width),
                    static_cast<GLfloat>(frame_.frame_height));
        glUniform2f(stage.scale, frame_.x(), frame_.y());
    }
    return &stage;
}

StageProgram StagePrograms::build(const ProgramKey& key) {
    StageProgram stage;
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragment_shader_text(key, nudge_divisor_));
    if (!fragment) return stage;
    stage.program = glCreateProgram();
    glAttachShader(stage.program, vertex_shader_);
    glAttachShader(stage.program, fragment);
    glLinkProgram(stage.program);
    glDetachShader(stage.program, vertex_shader_);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(stage.program, GL_LINK_STATUS, &linked);
    if (!linked) {
        say("gl", MessageLevel::Error, "a shader program did not link");
        glDeleteProgram(stage.program);
        return StageProgram{};
    }
    state_.use_program(stage.program);
    if (key.samples_texture()) glUniform1i(glGetUniformLocation(stage.program, "stage0"), 0);
    stage.point_size = glGetUniformLocation(stage.program, "point_size");
    stage.back_buffer = glGetUniformLocation(stage.program, "back_buffer");
    stage.scale = glGetUniformLocation(stage.program, "scale");
    return stage;
}
