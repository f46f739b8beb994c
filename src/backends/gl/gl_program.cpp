#include "backends/gl/gl_program.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Direct3D puts pixel centres on whole coordinates, OpenGL half a pixel
// further on. A further nudge toward the top left (the vertices' shift is
// half a pixel less the nudge) makes a centre that lies exactly on a left or
// top edge fall inside, and one on a right or bottom edge fall outside, as
// Direct3D's fill rule has it, whatever rule the OpenGL rasteriser follows; it
// also keeps point-sampled texels from landing on their boundaries.
constexpr char kVertexShaderInputs[] = R"(
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec2 texcoord;
uniform float point_size;
out vec4 vertex_diffuse;
out vec2 vertex_texcoord;
)";

constexpr char kVertexShaderMain[] = R"(
void main() {
    vec2 window = vec2(position.x + shift, back_buffer.y - (position.y + shift));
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

// Operations as Direct3D numbers them: 1 disable, 2 first argument (the
// texture), 3 second argument (the diffuse colour), 4 their product.
constexpr char kFragmentShader[] = R"(
in vec4 vertex_diffuse;
in vec2 vertex_texcoord;
uniform sampler2D stage0;
uniform bool has_texture;
uniform bool point_sprite;
uniform int color_op;
uniform int alpha_op;
out vec4 fragment;

vec4 combine(int op, vec4 texel, vec4 diffuse) {
    if (op == 2) return texel;
    if (op == 4) return texel * diffuse;
    return diffuse;
}

void main() {
    if (!has_texture) {
        fragment = vertex_diffuse;
        return;
    }
    vec4 texel = texture(stage0, sampled_at(point_sprite ? gl_PointCoord : vertex_texcoord));
    fragment = vec4(combine(color_op, texel, vertex_diffuse).rgb, combine(alpha_op, texel, vertex_diffuse).a);
}
)";

// What every shader starts with: the language, and in OpenGL ES the
// precision (which fragment shaders have no default for).
constexpr char kShaderPreamble[] =
#ifdef VELTRANE_OPENGL_ES
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
    "#version 330 core\n";
#endif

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

// The back buffer's size and the nudge go in as constants, as if written in
// the source.
std::string vertex_shader(int back_buffer_width, int back_buffer_height, int nudge_divisor) {
    return std::string(kVertexShaderInputs) + "\nconst vec2 back_buffer = vec2(" + std::to_string(back_buffer_width) +
           ".0, " + std::to_string(back_buffer_height) + ".0);\nconst float shift = 0.5 - 1.0 / " +
           std::to_string(nudge_divisor) + ".0;\n" + kVertexShaderMain;
}

// Textures are sampled where a nudge of 1/128 pixel puts the pixel centre,
// whatever the nudge: a larger one moves the texels under the pixels, by
// enough to turn a point-sampled picture by a row, and to change linear
// filtering. The coordinate is moved back by the difference, along its
// derivatives: toward the left and the top, which is up the window.
std::string fragment_shader(int nudge_divisor) {
    if (nudge_divisor == kFinestNudgeDivisor)
        return std::string("\nvec2 sampled_at(vec2 coordinate) { return coordinate; }\n") + kFragmentShader;
    return "\nconst float give_back = 1.0 / " + std::to_string(nudge_divisor) + ".0 - 1.0 / " +
           std::to_string(kFinestNudgeDivisor) +
           ".0;\nvec2 sampled_at(vec2 coordinate) {\n"
           "    return coordinate + (dFdy(coordinate) - dFdx(coordinate)) * give_back;\n}\n" +
           kFragmentShader;
}

GLuint compile(GLenum kind, const std::string& text) {
    GLuint shader = glCreateShader(kind);
    const std::string whole = kShaderPreamble + text;
    const char* source = whole.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "veltrane: a shader did not compile: %s\n", log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

StageProgram build_stage_program(GlStateCache& state, int back_buffer_width, int back_buffer_height) {
    StageProgram stage;
    const int nudge = nudge_divisor();
    GLuint vertex = compile(GL_VERTEX_SHADER, vertex_shader(back_buffer_width, back_buffer_height, nudge));
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragment_shader(nudge));
    if (vertex && fragment) {
        stage.program = glCreateProgram();
        glAttachShader(stage.program, vertex);
        glAttachShader(stage.program, fragment);
        glLinkProgram(stage.program);
        GLint linked = GL_FALSE;
        glGetProgramiv(stage.program, GL_LINK_STATUS, &linked);
        if (!linked) {
            std::fprintf(stderr, "veltrane: the shader program did not link\n");
            glDeleteProgram(stage.program);
            stage.program = 0;
        }
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!stage.program) return stage;

    state.use_program(stage.program);
    glUniform1i(glGetUniformLocation(stage.program, "stage0"), 0);
    stage.has_texture = glGetUniformLocation(stage.program, "has_texture");
    stage.point_sprite = glGetUniformLocation(stage.program, "point_sprite");
    stage.point_size = glGetUniformLocation(stage.program, "point_size");
    stage.color_op = glGetUniformLocation(stage.program, "color_op");
    stage.alpha_op = glGetUniformLocation(stage.program, "alpha_op");
    return stage;
}
