#include <gtest/gtest.h>

#include "platform/d3d8.h"
#include "platform/host.h"
#include "platform/player.h"

namespace {

// The platform picks nothing by itself: an entry point that forgot to
// install a piece is told so, rather than handed SDL, OpenGL or libxmp.
TEST(NothingInstalled, NoPlatformPieceFallsBackToAnImplementation) {
    host_install(nullptr);
    player_install(nullptr);
    d3d8_install_factory(nullptr);
    EXPECT_DEATH(current_host(), "no host was installed");
    EXPECT_DEATH(current_player(), "no music player was installed");
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
}

}  // namespace
