// SPDX-License-Identifier: Zlib
#include <cmath>

#include "base/clock.h"
#include "device_fixture.h"
#include "display/vertices.h"
#include "effects/sunburst.h"
#include "effects/sunburst_testing.h"

namespace {

// Checks a turning wheel of rays through the calls and vertices the recording device keeps and
// through the values of sunburst_clocks(). The fixture initialises the effect once the device is
// in place and releases it before the device goes. A frame is drawn from the clocks as they stand
// and moves them on afterwards. To see the shape reached after some steps, a test therefore
// renders one more frame with a zero step.
constexpr float kCentreX = 230.0f;
constexpr float kCentreY = 438.0f;

class Sunburst : public OnRecordingDevice {
protected:
    void SetUp() override {
        OnRecordingDevice::SetUp();
        ASSERT_EQ(sunburst_init(), 0);
        // Set aside so that take_calls() in a test begins with the test's own frames.
        init_calls_ = take_calls();
    }
    void TearDown() override {
        // Has to come before the base TearDown, which clears the device and lets go of the
        // recorder.
        sunburst_release();
        OnRecordingDevice::TearDown();
    }

    void render_frames(int frames, float delta) {
        frame_delta = delta;
        for (int i = 0; i < frames; ++i) sunburst_render();
    }

    const TexturedVertex& vertex(int index) const {
        // Reads the buffer bound as the device's stream, so a frame must have been rendered first.
        // The index runs from 0 to 1559 and is not checked.
        const auto* buffer = static_cast<RecordingVertexBuffer*>(recorder_->stream_buffer);
        return reinterpret_cast<const TexturedVertex*>(buffer->data.data())[index];
    }

    // The angle of a vertex seen from the centre, in 0..2π.
    double angle_of(int index) const {
        const double a = std::atan2(vertex(index).y - kCentreY, vertex(index).x - kCentreX);
        // atan2 gives −π..π, so the negative half is moved up a turn: −0.5 becomes about 5.783.
        return a < 0 ? a + 2 * M_PI : a;
    }

    std::vector<std::string> init_calls_;
};

TEST_F(Sunburst, InitMakesOneDynamicBufferAndFailsWithoutIt) {
    // 12 rays of 130 vertices, 28 bytes each, make 43680 bytes.
    EXPECT_EQ(init_calls_, (std::vector<std::string>{"CreateVertexBuffer(43680, 0x00000208, 0x00000144, 0)"}));
    // Gives back the buffer made in SetUp, so the next init has to create one and meets the
    // failure.
    sunburst_release();
    recorder_->failures = [](const std::string& operation, int) { return operation == "CreateVertexBuffer"; };
    EXPECT_EQ(sunburst_init(), -1);
}

TEST_F(Sunburst, RenderSetsUpFillsOnceAndDrawsTwelveStrips) {
    render_frames(1, 0.0f);
    std::vector<std::string> expected = {
        "SetTexture(0, null)",   "SetVertexShader(0x00000144)",     "SetStreamSource(0, vertex_buffer1, 28)",
        "SetRenderState(7, 0)",  "SetRenderState(22, 1)",           "SetRenderState(137, 0)",
        "SetRenderState(27, 0)", "vertex_buffer1.Lock(0, 0, 8192)", "vertex_buffer1.Unlock()",
    };
    // A strip has two vertices at the centre and 64 pairs outwards, 130 in all, which make 128
    // triangles. Ray 3 starts at vertex 390.
    for (int ray = 0; ray < 12; ++ray) expected.push_back("DrawPrimitive(5, " + std::to_string(130 * ray) + ", 128)");
    EXPECT_EQ(take_calls(), expected);
}

TEST_F(Sunburst, FirstFrameDrawsStraightRaysFromTheCentre) {
    render_frames(1, 0.25f);  // the clocks advance only after drawing
    for (int i = 0; i < 1560; ++i) {
        ASSERT_EQ(vertex(i).z, 0.5f);
        ASSERT_EQ(vertex(i).rhw, 1.0f);
        ASSERT_EQ(vertex(i).diffuse, 0xFFFFFF00u);
    }
    for (int ray = 0; ray < 12; ++ray) {
        for (int edge = 0; edge < 2; ++edge) {
            EXPECT_EQ(vertex(130 * ray + edge).x, kCentreX);
            EXPECT_EQ(vertex(130 * ray + edge).y, kCentreY);
        }
        // Edges at 30° steps, each ray 15° wide, out to a radius of 1024.
        const double first = ray * 0.5235987, second = first + 0.26179934;
        // Vertex 2j lies on the ray's first edge and 2j + 1 on its second. The pair at the centre
        // is left out because it has no angle.
        for (int j = 1; j <= 64; ++j) {
            ASSERT_NEAR(angle_of(130 * ray + 2 * j), first, 1e-5) << ray << " " << j;
            ASSERT_NEAR(angle_of(130 * ray + 2 * j + 1), second, 1e-5) << ray << " " << j;
        }
        EXPECT_NEAR(std::hypot(vertex(130 * ray + 128).x - kCentreX, vertex(130 * ray + 128).y - kCentreY), 1024.0,
                    1e-3);
    }
}

TEST_F(Sunburst, CycleGrowsTheWaveReversesTheFirstEdgeAndWraps) {
    render_frames(32, 0.25f);  // 8 s
    EXPECT_FLOAT_EQ(sunburst_clocks().wave_amplitude, 0.05f);
    EXPECT_EQ(sunburst_clocks().first_edge_factor, 1.0f);

    render_frames(40, 0.25f);  // 18 s: the first edge has stopped bending
    EXPECT_FLOAT_EQ(sunburst_clocks().wave_amplitude, 0.1f);
    EXPECT_EQ(sunburst_clocks().first_edge_factor, 0.0f);
    // Taken before the zero-step frame, which is drawn from just these clocks.
    const float rotation = sunburst_clocks().rotation_angle;
    render_frames(1, 0.0f);
    double second_edge_spread = 0.0;
    for (int j = 1; j <= 64; ++j) {
        // With a factor of 0 the first edge stays straight, at the rotation itself for ray 0.
        ASSERT_NEAR(angle_of(2 * j), rotation, 1e-5) << j;
        second_edge_spread = std::max(second_edge_spread, std::abs(angle_of(2 * j + 1) - (rotation + 0.26179934)));
    }
    // The second edge still bends by up to the amplitude. The 64 points need not hit the wave's
    // peak exactly, hence the wide tolerance.
    EXPECT_NEAR(second_edge_spread, 0.1, 0.01);

    // 32 + 40 + 47 steps of 0.25 s make 29.75 s; the zero-step frame adds nothing.
    render_frames(47, 0.25f);  // 29.75 s: pulsing widths dying away
    EXPECT_FLOAT_EQ(sunburst_clocks().wave_amplitude, 0.00625f);
    EXPECT_EQ(sunburst_clocks().first_edge_factor, -1.0f);

    // Passing 30 s changes only the cycle time; the next frame straightens the rays.
    render_frames(1, 0.5f);
    // 29.75 + 0.5 = 30.25, and the part beyond 30 s is carried into the new cycle.
    EXPECT_FLOAT_EQ(sunburst_clocks().cycle_time, 0.25f);
    EXPECT_FLOAT_EQ(sunburst_clocks().wave_amplitude, 0.00625f);
    EXPECT_EQ(sunburst_clocks().first_edge_factor, -1.0f);
    render_frames(1, 0.25f);
    EXPECT_EQ(sunburst_clocks().wave_amplitude, 0.0f);
    EXPECT_EQ(sunburst_clocks().first_edge_factor, 1.0f);

    const SunburstClocks clocks = sunburst_clocks();
    // Both angles stay within one turn, however long the wheel has run. The limit is just under
    // 2π.
    EXPECT_GE(clocks.rotation_angle, 0.0f);
    EXPECT_LT(clocks.rotation_angle, 6.283184f);
    EXPECT_GE(clocks.wave_phase, 0.0f);
    EXPECT_LT(clocks.wave_phase, 6.283184f);
}

TEST_F(Sunburst, FailedLockDrawsNothingButTheWheelTurns) {
    // Only Lock fails: the buffer itself was already made in SetUp.
    recorder_->failures = [](const std::string& operation, int) { return operation == "Lock"; };
    render_frames(1, 0.5f);
    for (const std::string& call : take_calls()) EXPECT_FALSE(call.starts_with("DrawPrimitive")) << call;
    // The clocks move on by the full step even though no ray was drawn.
    EXPECT_EQ(sunburst_clocks().rotation_angle, 0.5f);
}

}  // namespace
