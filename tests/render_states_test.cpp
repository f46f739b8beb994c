// SPDX-License-Identifier: Zlib
#include <bit>

#include "device_fixture.h"
#include "display/render_states.h"

namespace {

using RenderStates = OnRecordingDevice;

TEST_F(RenderStates, ApplySendsThePairsInOrderAndNothingForNoCount) {
    // A count of zero or less must reach the device with no call at all, even though the table has
    // entries.
    apply_states(particle_end_states, 0);
    apply_states(particle_end_states, -3);
    EXPECT_TRUE(take_calls().empty());

    apply_states(sunburst_states);
    // Comparing whole lists checks the order and values of the pairs, and that no call follows the
    // last one.
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"SetRenderState(7, 0)", "SetRenderState(22, 1)",
                                                      "SetRenderState(137, 0)", "SetRenderState(27, 0)"}));
}

TEST_F(RenderStates, ParticleStatesCarryFloatsAsTheirBits) {
    apply_states(particle_states);
    DWORD size = 0;
    device->GetRenderState(D3DRS_POINTSIZE, &size);
    // Render states are DWORDs, so a float travels as its bit pattern: 0x42000000 has exponent
    // field 132 and a zero fraction, giving 2^(132-127) = 32. Converting the number instead would
    // store 0x20.
    EXPECT_EQ(size, 0x42000000u);
    EXPECT_EQ(std::bit_cast<float>(size), 32.0f);
    // With these factors the source adds nothing and scales what is already there by one minus its
    // colour: white texels turn the target black, black ones leave it unchanged.
    EXPECT_EQ(recorder_->render_state(D3DRS_SRCBLEND), D3DBLEND_ZERO);
    EXPECT_EQ(recorder_->render_state(D3DRS_DESTBLEND), D3DBLEND_INVSRCCOLOR);

    // The end states switch sprites and blending off but leave the blend factors.
    apply_states(particle_end_states);
    EXPECT_EQ(recorder_->render_state(D3DRS_POINTSPRITEENABLE), FALSE);
    EXPECT_EQ(recorder_->render_state(D3DRS_ALPHABLENDENABLE), FALSE);
    // Whatever blends after the particles must set its own factors, or it inherits this one.
    EXPECT_EQ(recorder_->render_state(D3DRS_DESTBLEND), D3DBLEND_INVSRCCOLOR);
}

// The shutters and the curtain follow the blended picture and text.
TEST_F(RenderStates, OpaqueStatesUndoTheBlendingDrawnBefore) {
    // Puts the device in the blended state first, so the checks below don't pass merely because
    // blending was never on.
    apply_states(picture_states);
    apply_states(opaque_states);
    EXPECT_EQ(recorder_->render_state(D3DRS_ALPHABLENDENABLE), FALSE);
    EXPECT_EQ(recorder_->render_state(D3DRS_FOGENABLE), FALSE);
    EXPECT_EQ(recorder_->render_state(D3DRS_ZENABLE), FALSE);
}

}  // namespace
