// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include "fake_host.h"
#include "fake_player.h"
#include "platform/install.h"
#include "said.h"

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

// Without a sink of its own, what the platform says goes to stderr in the
// show's words; an installed sink gets the message alone, for its scope.
TEST(InstalledPlatform, WhatThePlatformSaysGoesToStderrUnlessASinkIsInstalled) {
    testing::internal::CaptureStderr();
    say("gl", MessageLevel::Error, "a shader did not compile: %s", "0:1(2): error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "veltrane: a shader did not compile: 0:1(2): error\n");

    testing::internal::CaptureStderr();
    {
        Said said;
        say("sdl", MessageLevel::Hint, "run the show in a desktop session, or render it offline with %s.",
            "veltrane-capture");
        EXPECT_EQ(said.messages, (std::vector<SaidMessage>{{"sdl", MessageLevel::Hint,
                                                            "run the show in a desktop session, or render it "
                                                            "offline with veltrane-capture."}}));
    }
    say("xmp", MessageLevel::Error, "no music.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "veltrane: no music.\n");
}

}  // namespace
