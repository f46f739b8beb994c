#include <gtest/gtest.h>

#include "fake_host.h"
#include "fake_player.h"
#include "platform/install.h"

namespace {

// The platform picks nothing by itself: an entry point that forgot to
// install a piece is told so, rather than handed SDL, OpenGL or libxmp. An
// install lasts as long as its scope, and one inside another changes only
// what it is given.
TEST(InstalledPlatform, NothingFallsBackToAnImplementationAndAnInstallEndsWithItsScope) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(current_host(), "no host was installed");
    EXPECT_DEATH(current_player(), "no music player was installed");
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);

    FakeHost outer_host, inner_host;
    FakePlayer player;
    {
        const InstalledPlatform outer({.host = &outer_host, .player = &player});
        EXPECT_EQ(&current_host(), &outer_host);
        {
            const InstalledPlatform inner({.host = &inner_host});
            EXPECT_EQ(&current_host(), &inner_host);
            EXPECT_EQ(&current_player(), &player);
        }
        EXPECT_EQ(&current_host(), &outer_host);
    }
    EXPECT_DEATH(current_host(), "no host was installed");
}

}  // namespace
