// SPDX-License-Identifier: Zlib
// The picture grid, the particles and the exit fade on the recording device.
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/clock.h"
#include "base/random.h"
#include "device_fixture.h"
#include "display/vertices.h"
#include "effects/exit_fade.h"
#include "effects/particles.h"
#include "effects/particles_testing.h"
#include "effects/picture_grid.h"
#include "images/texture_set.h"

namespace {

// Fills every texture slot with a recording texture named textureN, N = slot + 1.
class WithTextures : public OnRecordingDevice {
protected:
    void SetUp() override {
        OnRecordingDevice::SetUp();
        for (IDirect3DTexture8*& slot : texture_slots)
            device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &slot);
        // Drops the creation calls from the log, so a test that compares the whole log sees only
        // the calls it caused itself.
        take_calls();
    }
    void TearDown() override {
        // The slots are shared with the effects and outlive the fixture, so each is set to null
        // once released. Otherwise the next test would start with pointers to textures that are
        // gone.
        for (IDirect3DTexture8*& slot : texture_slots) {
            slot->Release();
            slot = nullptr;
        }
        OnRecordingDevice::TearDown();
    }

    // Views the raw bytes recorded for one DrawPrimitiveUP as four vertices. The index counts
    // draws since drawn_up_vertices was last cleared, at() throws when there was no such draw, and
    // the pointer is good only until the next clear.
    const TexturedVertex* quad(std::size_t draw) const {
        return reinterpret_cast<const TexturedVertex*>(recorder_->drawn_up_vertices.at(draw).data());
    }

    // Stage states 16, 17 and 18 are Direct3D 8's magnification, minification and mip filters.
    // Effects set all three to point before drawing and back to linear afterwards, so tests use
    // this list at both ends of a frame.
    static std::vector<std::string> filters(int filter) {
        return {"SetTextureStageState(0, 16, " + std::to_string(filter) + ")",
                "SetTextureStageState(0, 17, " + std::to_string(filter) + ")",
                "SetTextureStageState(0, 18, " + std::to_string(filter) + ")"};
    }
};

using PictureGrid = WithTextures;

TEST_F(PictureGrid, NineTilesOneTexelToAPixelWithPointFiltering) {
    ASSERT_EQ(picture_grid_init(), 0);
    picture_grid_render();

    std::vector<std::string> expected = filters(D3DTEXF_POINT);
    expected.push_back("SetVertexShader(0x00000144)");
    for (const char* state : {"7, 0", "22, 1", "137, 0", "28, 0", "27, 1", "19, 5", "20, 6"})
        expected.push_back("SetRenderState(" + std::string(state) + ")");
    for (int slot = 0; slot < 9; ++slot) {
        expected.push_back("SetTexture(0, texture" + std::to_string(slot + 1) + ")");
        // Primitive type 5 is a triangle strip, so 2 triangles take four vertices. The stride of
        // 28 bytes is four position floats, a 4-byte colour and two texture coordinates.
        expected.push_back("DrawPrimitiveUP(5, 2, 28)");
    }
    for (const std::string& call : filters(D3DTEXF_LINEAR)) expected.push_back(call);
    EXPECT_EQ(take_calls(), expected);

    for (int slot = 0; slot < 9; ++slot) {
        // Slots run row by row, three to a row, and slot / 3 is meant as integer division. Slot 5
        // is column 2, row 1, so its tile starts at (512, 256).
        const float left = 256.0f * (slot % 3), top = 256.0f * (slot / 3);
        const TexturedVertex expected_quad[4] = {{left, top, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                                 {left + 256, top, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f},
                                                 {left, top + 256, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f},
                                                 {left + 256, top + 256, 0.5f, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f}};
        // The bytes are compared, so the positions must match exactly, with no rounding allowance.
        // This works because the vertex has no padding: 4 × 28 = 112 bytes.
        EXPECT_EQ(std::memcmp(quad(slot), expected_quad, sizeof expected_quad), 0) << "slot " << slot;
    }
}

class Particles : public WithTextures {
protected:
    // Runs after every test of this fixture, including those that never call particles_init and
    // the one where it fails, so particles_release has to accept both. It comes first, while the
    // textures and the device still exist.
    void TearDown() override {
        particles_release();
        WithTextures::TearDown();
    }

    // Reads the buffer last set as the stream source, so a render must have happened first. It
    // looks into the recorded memory directly, without Lock, and so adds nothing to the call log.
    const ColorVertex& vertex(int index) const {
        const auto* buffer = static_cast<RecordingVertexBuffer*>(recorder_->stream_buffer);
        return reinterpret_cast<const ColorVertex*>(buffer->data.data())[index];
    }
};

TEST_F(Particles, EmissionUsesThreeDrawsAndCarriesTheOvershoot) {
    random_seed(0);  // draws 2182, 22266, 28335, …
    // Position and velocity start with values that emission must overwrite, while life must be
    // added to. A life of -0.02 means the particle died 0.02 s before the end of the frame, and
    // that time comes off its next life.
    Particle particle{1, 2, 3, 4, -0.02f};
    emit_particle(particle);
    // The first draw picks the angle: 2182 gives about 0.301 radians, in a range from π/16 to
    // 9π/16. The second picks the speed, from 25 to 125: 22266 gives about 92.95.
    const float angle = 2182.0f * 1.570796f / 32767.0f + 0.1963495f;
    const float speed = 22266.0f * 100.0f / 32767.0f + 25.0f;
    EXPECT_EQ(particle.x, 486.0f);
    EXPECT_EQ(particle.y, 282.0f);
    EXPECT_FLOAT_EQ(particle.vx, std::cos(angle) * speed * 2.0f);
    EXPECT_FLOAT_EQ(particle.vy, -std::sin(angle) * speed);
    // Two seconds plus up to one more from the third draw, less the overshoot: -0.02 + 2 + 0.8647
    // is about 2.845.
    EXPECT_FLOAT_EQ(particle.life, 1.98f + 28335.0f / 32767.0f);

    // Whatever the draws, particles leave upward, mostly to the right.
    for (int i = 0; i < 2000; ++i) {
        Particle p{};
        emit_particle(p);
        ASSERT_LT(p.vy, 0.0f);
        // The limits are the ends of the angle range at top speed with the horizontal doubling:
        // cos(9π/16) × 125 × 2 is about -48.77 and cos(π/16) × 125 × 2 about 245.2. The sine stays
        // positive over that range, which is why vy is always negative.
        ASSERT_GE(p.vx, -48.8f);
        ASSERT_LE(p.vx, 245.2f);
        // Halving vx undoes the horizontal stretch, so the length of the vector is the drawn speed
        // again.
        ASSERT_GE(std::hypot(p.vx / 2, p.vy), 25.0f - 1e-3f);
        ASSERT_LE(std::hypot(p.vx / 2, p.vy), 125.0f + 1e-3f);
        ASSERT_GE(p.life, 2.0f);
        ASSERT_LE(p.life, 3.0f);
    }
}

TEST_F(Particles, InitAgesEveryParticleWithTheFourthDraw) {
    random_seed(0);
    std::vector<int> draws;
    // Records one draw more than init may use: 64 particles at four draws each take 256, and the
    // extra one shows where the sequence must continue after the same seed is set again.
    for (int i = 0; i < 257; ++i) draws.push_back(random_next());
    random_seed(0);
    ASSERT_EQ(particles_init(), 0);
    EXPECT_EQ(random_next(), draws[256]);  // init took exactly 256

    // Particle 0: emitted from draws 0–2, then aged by draw 3.
    const float life = draws[2] / 32767.0f + 2.0f;
    // The age is a fraction of the particle's own life, from 0 to 1, so the remaining life cannot
    // fall below zero.
    const float age = draws[3] * life / 32767.0f;
    const Particle& first = particle_array()[0];
    EXPECT_FLOAT_EQ(first.life, life - age);
    // Ageing moves the particle in a straight line at its emitted velocity, which is therefore
    // still the one stored. The tolerance covers float rounding at coordinates in the hundreds.
    EXPECT_NEAR(first.x, 486.0f + age * first.vx, 1e-3);
    EXPECT_NEAR(first.y, 282.0f + age * first.vy, 1e-3);
    for (const Particle& particle : particle_array()) {
        EXPECT_GE(particle.life, 0.0f);
        EXPECT_LE(particle.life, 3.0f);
    }
}

TEST_F(Particles, RenderWritesEachParticleBeforeStepping) {
    ASSERT_EQ(particles_init(), 0);
    // A reference to the live array, so the four particles set here are the ones the render draws
    // and steps.
    std::vector<Particle>& particles = particle_array();
    particles[0] = {100, 200, 10, -20, 1.0f};   // white until its last second
    particles[1] = {100, 200, 10, -20, 0.5f};   // 127.5 rounds to the even 128
    particles[2] = {100, 200, 10, -20, 0.25f};  // steps to exactly 0: emitted again
    particles[3] = {100, 200, 10, -20, -1.0f};  // only a very long frame makes this
    take_calls();
    frame_delta = 0.25f;
    particles_render();

    const std::vector<std::string> calls = take_calls();
    const std::vector<std::string> expected_start = {"SetTexture(0, texture24)", "SetVertexShader(0x00000044)"};
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2), expected_start);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawPrimitive(1, 0, 64)"), calls.end());
    // State 153 switches software vertex processing, and must not be touched unless the device was
    // made with mixed processing.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.find("(153,") != std::string::npos; }),
              0);

    EXPECT_EQ(vertex(0).diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(vertex(1).diffuse, 0xFF808080u);
    // A negative life is held at black with full alpha; unclamped, it would not give a valid
    // colour byte.
    EXPECT_EQ(vertex(3).diffuse, 0xFF000000u);
    // Particle 2 is emitted again within this frame, yet its vertex must still show the old
    // position, because vertices are written before the step.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vertex(i).x, 100.0f);  // the position before the step
        EXPECT_EQ(vertex(i).y, 200.0f);
        EXPECT_EQ(vertex(i).z, 0.5f);
        EXPECT_EQ(vertex(i).rhw, 0.5f);
    }
    // One step of 0.25 s: 100 + 10 × 0.25 = 102.5 and 200 - 20 × 0.25 = 195.
    EXPECT_EQ(particles[0].x, 102.5f);
    EXPECT_EQ(particles[0].y, 195.0f);
    EXPECT_EQ(particles[2].x, 486.0f);
    EXPECT_EQ(particles[2].y, 282.0f);
    EXPECT_GE(particles[2].life, 2.0f);
    EXPECT_EQ(recorder_->render_state(D3DRS_POINTSPRITEENABLE), FALSE);
    EXPECT_EQ(recorder_->render_state(D3DRS_ALPHABLENDENABLE), FALSE);
}

TEST_F(Particles, InitFailsWithoutItsVertexBuffer) {
    // The hook is asked by operation name, and returning true makes that operation fail on the
    // recording device.
    recorder_->failures = [](const std::string& operation, int) { return operation == "CreateVertexBuffer"; };
    EXPECT_EQ(particles_init(), -1);
    EXPECT_TRUE(particle_array().empty());
}

// A frame whose buffer will not lock draws nothing and leaves the states as a
// drawn frame does; the particles move on exactly as if it had been drawn.
TEST_F(Particles, AFailedLockDrawsNothingButTheFountainMovesOn) {
    ASSERT_EQ(particles_init(), 0);
    const std::vector<Particle> start = particle_array();
    frame_delta = 0.5f;
    auto render_from_start = [&] {
        particle_array() = start;
        // A step may emit particles again, which uses up random numbers. Both runs need the same
        // seed as well as the same start, or their particles would differ for reasons unrelated to
        // the lock.
        random_seed(7);
        take_calls();
        particles_render();
        return take_calls();
    };
    std::vector<std::string> drawn_calls = render_from_start();
    const std::vector<Particle> drawn = particle_array();
    recorder_->failures = [](const std::string& operation, int) { return operation == "Lock"; };
    const std::vector<std::string> failed_calls = render_from_start();

    // Only the unlock and the draw may be absent from the failed frame. The Lock call stays in
    // both lists, as the attempt is recorded even when it fails.
    std::erase_if(drawn_calls, [](const std::string& call) {
        return call.ends_with(".Unlock()") || call.starts_with("DrawPrimitive(");
    });
    EXPECT_EQ(failed_calls, drawn_calls);
    ASSERT_EQ(particle_array().size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Particle& p = particle_array()[i];
        // Exact equality is right here, since both runs must do the same arithmetic on the same
        // numbers.
        EXPECT_TRUE(p.x == drawn[i].x && p.y == drawn[i].y && p.vx == drawn[i].vx && p.vy == drawn[i].vy &&
                    p.life == drawn[i].life)
            << i;
    }
}

TEST_F(Particles, MixedVertexProcessingSwitchesSoftwareProcessingAroundTheDraw) {
    ASSERT_EQ(particles_init(), 0);
    vertex_processing_mode = D3DCREATE_MIXED_VERTEXPROCESSING;
    take_calls();
    particles_render();
    // The mode is a global, so it is put back before any check; left set, it would change what
    // later tests record.
    vertex_processing_mode = 0;
    std::vector<std::string> order;
    for (const std::string& call : take_calls())
        if (call.starts_with("SetRenderState(153") || call.starts_with("DrawPrimitive") ||
            call.starts_with("SetRenderState(156"))
            order.push_back(call);
    EXPECT_EQ(order,
              (std::vector<std::string>{"SetRenderState(153, 1)", "SetRenderState(156, 1)", "DrawPrimitive(1, 0, 64)",
                                        "SetRenderState(153, 0)", "SetRenderState(156, 0)"}));
}

using ExitFade = WithTextures;

TEST_F(ExitFade, CurtainDropsBouncesAndRests) {
    ASSERT_EQ(exit_fade_init(), 0);
    // The offset is how far a tile's top lies from its resting place, negative meaning above it.
    // Both bounds are inclusive.
    struct Moment {
        float t;
        float lowest_offset;
        float highest_offset;
    };
    const float landing = static_cast<float>(std::numbers::pi / 12);
    // At 0 s the curtain hangs a full screen height, three rows of 256, above its place. It first
    // touches down at π/12 s, about 0.26 s. The bound at 3.9 s is 768 × 0.1 / 4 = 19.2, and from 4
    // s it rests. No moment allows a tile below its place.
    const Moment moments[] = {
        {0.0f, -768.0f, -768.0f}, {landing, -0.01f, 0.0f}, {3.9f, -19.2f, 0.0f}, {4.0f, 0.0f, 0.0f}};
    float clock = 0.0f;
    for (const Moment& moment : moments) {
        frame_delta = moment.t - clock;
        clock = moment.t;
        recorder_->drawn_up_vertices.clear();
        exit_fade_render();  // draws at the clock before this frame's step...
        if (moment.t != 0.0f) {
            recorder_->drawn_up_vertices.clear();
            // A zero delta draws without advancing the clock, so the moment can be looked at
            // without leaving it.
            frame_delta = 0.0f;
            exit_fade_render();  // ...so this one draws at moment.t
        }
        ASSERT_EQ(recorder_->drawn_up_vertices.size(), 12u);
        for (int tile = 0; tile < 12; ++tile) {
            // Tiles go four to a row: tile 6 is column 2, row 1, so it rests at (512, 256).
            const float offset = quad(tile)[0].y - 256.0f * (tile / 4);
            EXPECT_GE(offset, moment.lowest_offset) << moment.t;
            EXPECT_LE(offset, moment.highest_offset) << moment.t;
            EXPECT_EQ(quad(tile)[0].x, 256.0f * (tile % 4));
            EXPECT_EQ(quad(tile)[3].x - quad(tile)[0].x, 256.0f);
            EXPECT_NEAR(quad(tile)[3].y - quad(tile)[0].y, 256.0f, 1e-3);
        }
    }
}

TEST_F(ExitFade, DrawsTheTwelveTilesThenDarkensAfterEightSeconds) {
    ASSERT_EQ(exit_fade_init(), 0);
    frame_delta = 0.5f;
    std::vector<D3DCOLOR> colours;
    for (int frame = 0; frame < 24; ++frame) {
        recorder_->drawn_up_vertices.clear();
        exit_fade_render();
        // The last corner of the last tile stands for the whole frame's colour. Clearing the
        // vertices each frame keeps index 11 pointing at this frame's tile.
        colours.push_back(quad(11)[3].diffuse);
    }
    EXPECT_EQ(colours[16], 0xFFFFFFFFu);  // drawn at 8.0 s
    // Frame n is drawn at n × 0.5 s, so this is 8.5 s. A level of 2 is white, and 1.5 × 127.5 =
    // 191.25 gives 0xBF. The level reaches 0 at 10 s, frame 20, and stays there.
    EXPECT_EQ(colours[17], 0xFFBFBFBFu);  // grey level 1.5: the first darker frame
    EXPECT_EQ(colours[18], 0xFF808080u);  // grey level 1.0: 127.5 rounds to 128
    EXPECT_EQ(colours[20], 0xFF000000u);
    EXPECT_EQ(colours[23], 0xFF000000u);

    const std::vector<std::string> calls = take_calls();
    // The log holds every frame, so only its last 36 calls are taken: three filters, the shader,
    // five render states, twelve tiles at two calls each, and three filters again.
    const std::vector<std::string> last_frame(calls.end() - (3 + 1 + 5 + 24 + 3), calls.end());
    std::vector<std::string> expected = filters(D3DTEXF_POINT);
    expected.push_back("SetVertexShader(0x00000144)");
    // Unlike the picture grid, the curtain turns alpha blending off (state 27) and so sets no
    // blend factors.
    for (const char* state : {"7, 0", "22, 1", "137, 0", "28, 0", "27, 0"})
        expected.push_back("SetRenderState(" + std::string(state) + ")");
    for (int slot = 11; slot <= 22; ++slot) {
        expected.push_back("SetTexture(0, texture" + std::to_string(slot + 1) + ")");
        expected.push_back("DrawPrimitiveUP(5, 2, 28)");
    }
    for (const std::string& call : filters(D3DTEXF_LINEAR)) expected.push_back(call);
    EXPECT_EQ(last_frame, expected);
}

}  // namespace
