// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell.h"
#include "fake_host.h"
#include "fake_player.h"
#include "platform/install.h"
#include "platform/process_exit.h"
#include "recording_device.h"

namespace {

// Steps of exactly 1/64 s keep the fade timer exact, so the boundaries of the
// fade volume can be hit on the frame.
constexpr std::int64_t kStep = FakeHost::kFrequency / 64;

// One run of the whole show against the fake host, a test adapter and a fake
// player; what it presented and how it ended.
class ShowRun : public testing::Test {
protected:
    void SetUp() override {
        host_.frame_step = [](long) { return kStep; };
        adapter_->device_log->reserve(1 << 16);
    }
    void TearDown() override {
        reset_show_settings();
        adapter_->Release();
    }

    void run() { exit_code_ = run_to_exit_process(program_entry); }

    // Records the music volume as each frame is presented.
    void record_volumes() {
        host_.frame_step = [this](long frame) {
            if (frame > 0) volumes_.push_back(player_.module.global_volume.load());
            return step_of_frame_ ? step_of_frame_(frame) : kStep;
        };
    }

    int presents() const {
        const auto& calls = *adapter_->device_log;
        return static_cast<int>(std::count(calls.begin(), calls.end(), "Present(null, null, null, null)"));
    }

    bool logged(const std::string& entry) const {
        return std::find(host_.log.begin(), host_.log.end(), entry) != host_.log.end();
    }

    // The event arrives before frame 5: five frames are drawn and no other.
    void expect_ends_at_once(HostEvent event) {
        host_.at_frame(5, event);
        run();
        EXPECT_EQ(presents(), 5);
        EXPECT_EQ(exit_code_, 0);
        EXPECT_EQ(player_.module.global_volume.load(), 64);
        EXPECT_TRUE(logged("destroy_window"));
    }

    FakeHost host_;
    TestAdapter* adapter_ = new TestAdapter;
    FakePlayer player_;
    const InstalledPlatform platform_{{.host = &host_, .direct3d = test_adapter_factory(adapter_), .player = &player_}};
    int exit_code_ = -1;
    std::vector<int> volumes_;
    std::function<std::int64_t(long)> step_of_frame_;
};

// The show watched in a window: what start-up asks of the window and the
// device, where the frame goes, and what the keys and the focus do there.
class ShowInWindow : public ShowRun {
protected:
    void SetUp() override {
        ShowRun::SetUp();
        show_settings.window = true;
    }

    // The destination of each Present, in order.
    std::vector<std::string> present_destinations() const {
        std::vector<std::string> destinations;
        for (const std::string& call : *adapter_->device_log)
            if (call.starts_with("Present(null, "))
                destinations.push_back(call.substr(14, call.rfind(", null, null") - 14));
        return destinations;
    }

    // The host's calls other than showing the window.
    std::vector<std::string> window_calls() const {
        std::vector<std::string> calls;
        for (const std::string& call : host_.log)
            if (call != "show_window") calls.push_back(call);
        return calls;
    }
};

TEST(FadeVolume, FullThenLinearThenSilent) {
    struct Case {
        float timer;
        int volume;
    };
    const Case cases[] = {{10.0f, 64},   {5.0001f, 64},  {5.0f, 64}, {4.984375f, 64}, {3.75f, 32},
                          {2.65625f, 4}, {2.515625f, 0}, {2.5f, 0},  {2.4999f, 0},    {-0.5f, 0}};
    for (const Case& c : cases) EXPECT_EQ(fade_volume(c.timer), c.volume) << "timer " << c.timer;
}

TEST_F(ShowRun, StartUpSetsLinearFilteringThenEachFrameClearsToWhiteAndPresents) {
    host_.at_frame(2, HostEvent::CloseRequested);
    run();
    const std::vector<std::string>& calls = *adapter_->device_log;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"SetTextureStageState(0, 16, 2)", "SetTextureStageState(0, 17, 2)",
                                        "SetTextureStageState(0, 18, 2)"}));
    std::vector<std::string> frame_calls;
    for (const std::string& call : calls)
        if (call.starts_with("BeginScene") || call.starts_with("Clear") || call.starts_with("EndScene") ||
            call.starts_with("Present"))
            frame_calls.push_back(call);
    const std::vector<std::string> one_frame = {"BeginScene()", "Clear(0, null, 3, 0xFFFFFFFF, 1, 0)", "EndScene()",
                                                "Present(null, null, null, null)"};
    std::vector<std::string> two_frames = one_frame;
    two_frames.insert(two_frames.end(), one_frame.begin(), one_frame.end());
    EXPECT_EQ(frame_calls, two_frames);

    EXPECT_EQ(exit_code_, 0);
    EXPECT_EQ(player_.log, (std::vector<std::string>{"start 44100", "load", "play", "free", "close"}));
    EXPECT_EQ(host_.log,
              (std::vector<std::string>{"create_window Veltrane 0,0 1024x768", "show_window", "cursor hidden",
                                        "show_window", "show_window", "destroy_window", "cursor shown"}));
}

// The buffers of the particles and the text scroller: the vertex buffers,
// and the index buffer only the scroller has.
class ShowWithFailingDevice : public ShowRun, public testing::WithParamInterface<const char*> {};

TEST_P(ShowWithFailingDevice, FailedPluginInitEndsWithItsMessageAfterReleasingEverything) {
    const std::string failing = GetParam();
    adapter_->device_failures = [failing](const std::string& operation, int) { return operation == failing; };
    run();
    EXPECT_EQ(exit_code_, 1);
    EXPECT_EQ(presents(), 0);
    const std::vector<std::string> tail(host_.log.end() - 3, host_.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"destroy_window", "cursor shown",
                                              "message_box Veltrane: Can't init demo plugins"}));
    EXPECT_EQ(player_.log, (std::vector<std::string>{"close"}));
    // The device has been given back: only the adapter's own reference is left.
    EXPECT_EQ(adapter_->device->AddRef(), 2u);
    adapter_->device->Release();
}

INSTANTIATE_TEST_SUITE_P(Buffers, ShowWithFailingDevice, testing::Values("CreateVertexBuffer", "CreateIndexBuffer"));

TEST_F(ShowRun, EscapeFadesTheMusicOverTenSecondsThenEnds) {
    constexpr int kEscapeFrame = 10;
    host_.at_frame(kEscapeFrame, HostEvent::EscapePressed);
    record_volumes();
    run();

    EXPECT_EQ(exit_code_, 0);
    EXPECT_FALSE(std::any_of(host_.log.begin(), host_.log.end(),
                             [](const std::string& e) { return e.starts_with("message_box"); }));
    // The timer passes below 0 on the 641st fade frame (10 s at 64 frames a
    // second, then one more), and that frame is still presented.
    ASSERT_EQ(presents(), kEscapeFrame + 641);
    ASSERT_EQ(static_cast<int>(volumes_.size()), presents() - 1);  // the last frame's volume is read below

    // Fade frame n leaves the timer at 10 - n/64.
    auto volume_after_fade_frame = [&](int n) { return volumes_.at(kEscapeFrame + n - 1); };
    for (int frame = 0; frame < kEscapeFrame; ++frame) EXPECT_EQ(volumes_[frame], 64);
    struct Case {
        int fade_frame;
        int volume;
    };
    const Case cases[] = {{1, 64},  {319, 64}, {320, 64}, {321, 64}, {400, 32},
                          {470, 4}, {479, 0},  {480, 0},  {600, 0},  {640, 0}};
    for (const Case& c : cases) EXPECT_EQ(volume_after_fade_frame(c.fade_frame), c.volume) << c.fade_frame;
    for (int n = 321; n < 480; ++n) EXPECT_LE(volume_after_fade_frame(n + 1), volume_after_fade_frame(n));
    EXPECT_EQ(player_.module.global_volume.load(), 0);
}

TEST_F(ShowRun, SecondEscapeChangesNothing) {
    host_.at_frame(10, HostEvent::EscapePressed);
    host_.at_frame(300, HostEvent::EscapePressed);
    run();
    EXPECT_EQ(presents(), 10 + 641);
}

TEST_F(ShowRun, LongFrameDuringTheFadeJumpsStraightToSilence) {
    host_.at_frame(10, HostEvent::EscapePressed);
    // Fade frame 384 leaves the timer at 4.0; the next frame lasts 3 seconds.
    step_of_frame_ = [](long frame) { return frame == 10 + 384 ? 3 * FakeHost::kFrequency : kStep; };
    record_volumes();
    run();
    EXPECT_EQ(volumes_.at(10 + 383), 38);  // timer 4.0
    EXPECT_EQ(volumes_.at(10 + 384), 0);   // timer 1.0
    EXPECT_EQ(presents(), 10 + 384 + 1 + 64 + 1);
}

TEST_F(ShowRun, DeactivationEndsAtOnceWithoutAFade) { expect_ends_at_once(HostEvent::Deactivated); }

TEST_F(ShowRun, CloseEndsAtOnceWithoutAFade) { expect_ends_at_once(HostEvent::CloseRequested); }

TEST_F(ShowRun, CloseDuringTheFadeEndsAtOnce) {
    host_.at_frame(5, HostEvent::EscapePressed);
    host_.at_frame(20, HostEvent::CloseRequested);
    run();
    EXPECT_EQ(presents(), 20);
    EXPECT_EQ(exit_code_, 0);
}

TEST_F(ShowRun, ApplicationThatNeverBecameActiveDrawsNothing) {
    host_.activates_on_show = false;
    run();
    EXPECT_EQ(presents(), 0);
    EXPECT_EQ(exit_code_, 0);
    EXPECT_EQ(player_.log.back(), "close");
    EXPECT_EQ(host_.log.back(), "cursor shown");
}

TEST_F(ShowRun, FatalErrorShowsTheCursorThenTheMessageAndFails) {
    const InstalledPlatform no_direct3d({.direct3d = [](UINT) -> IDirect3D8* { return nullptr; }});
    run();
    EXPECT_EQ(exit_code_, 1);
    const std::vector<std::string> tail(host_.log.end() - 3, host_.log.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"destroy_window", "cursor shown", "message_box Veltrane: DirectX 8 needed"}));
    EXPECT_EQ(player_.log, (std::vector<std::string>{"close"}));
}

TEST_F(ShowRun, NoSoundDeviceIsReportedAndTheShowGoesOnSilent) {
    player_.start_succeeds = false;
    host_.at_frame(3, HostEvent::EscapePressed);
    run();
    EXPECT_EQ(exit_code_, 0);
    EXPECT_EQ(
        std::count(host_.log.begin(), host_.log.end(), "message_box Dunmarrow: Error during initialization of FMOD"),
        1);
    EXPECT_EQ(presents(), 3 + 641);
    EXPECT_EQ(player_.log, (std::vector<std::string>{"start 44100", "close"}));
}

// The player has said why on stderr; the show says nothing and runs silent.
TEST_F(ShowRun, AModuleThatDoesNotLoadLeavesTheShowSilentWithoutABox) {
    player_.load_succeeds = false;
    host_.at_frame(3, HostEvent::EscapePressed);
    run();
    EXPECT_EQ(exit_code_, 0);
    EXPECT_FALSE(std::any_of(host_.log.begin(), host_.log.end(),
                             [](const std::string& e) { return e.starts_with("message_box"); }));
    EXPECT_EQ(presents(), 3 + 641);
    EXPECT_EQ(player_.log, (std::vector<std::string>{"start 44100", "load", "close"}));
}

TEST_F(ShowInWindow, StartsAFramedWindowOfTheFramesSizeWithAWindowedDevice) {
    host_.at_frame(2, HostEvent::CloseRequested);
    run();
    EXPECT_EQ(exit_code_, 0);
    // Placed in the middle of the 1920×1080 screen; the cursor stays.
    EXPECT_EQ(window_calls(), (std::vector<std::string>{"create_window Veltrane 0,0 1024x768",
                                                        "place_window 448,156 1024x768 framed", "destroy_window"}));
    ASSERT_EQ(adapter_->create_device_calls.size(), 1u);
    EXPECT_EQ(adapter_->create_device_calls[0].first.Windowed, TRUE);
    EXPECT_EQ(present_destinations(), (std::vector<std::string>{"{0, 0, 1024, 768}", "{0, 0, 1024, 768}"}));
}

// The window resized by hand, then switched to cover its screen and back, by
// each of the two keys.
TEST_F(ShowInWindow, FrameFollowsTheClientAreaAndTheKeysSwitchBetweenWindowAndScreen) {
    host_.frame_step = [this](long frame) {
        if (frame == 2) host_.window = {100, 50, 1200, 500};
        return kStep;
    };
    host_.at_frame(4, HostEvent::AltReturnPressed);
    host_.at_frame(5, HostEvent::F11Pressed);
    host_.at_frame(6, HostEvent::F11Pressed);
    host_.at_frame(7, HostEvent::AltReturnPressed);
    host_.at_frame(8, HostEvent::CloseRequested);
    run();
    EXPECT_EQ(present_destinations(),
              (std::vector<std::string>{"{0, 0, 1024, 768}", "{0, 0, 1024, 768}", "{267, 0, 933, 500}",
                                        "{267, 0, 933, 500}", "{240, 0, 1680, 1080}", "{267, 0, 933, 500}",
                                        "{240, 0, 1680, 1080}", "{267, 0, 933, 500}"}));
    const std::vector<std::string> covered = {"place_window 0,0 1920x1080 covering the screen", "cursor hidden"};
    const std::vector<std::string> back = {"place_window 100,50 1200x500 framed", "cursor shown"};
    std::vector<std::string> expected = {"create_window Veltrane 0,0 1024x768", "place_window 448,156 1024x768 framed"};
    for (const auto* switched : {&covered, &back, &covered, &back})
        expected.insert(expected.end(), switched->begin(), switched->end());
    expected.push_back("destroy_window");
    EXPECT_EQ(window_calls(), expected);
}

TEST_F(ShowInWindow, SwitchingAwayDoesNotEndTheShowButClosingDoes) {
    host_.at_frame(3, HostEvent::Deactivated);
    host_.at_frame(6, HostEvent::Activated);
    host_.at_frame(9, HostEvent::Deactivated);
    host_.at_frame(20, HostEvent::CloseRequested);
    run();
    EXPECT_EQ(present_destinations().size(), 20u);
    EXPECT_EQ(exit_code_, 0);
}

// Full screen, the display mode is the screen: the keys change nothing.
TEST_F(ShowRun, KeysThatSwitchAWindowDoNothingInFullScreen) {
    host_.at_frame(2, HostEvent::AltReturnPressed);
    host_.at_frame(3, HostEvent::F11Pressed);
    host_.at_frame(4, HostEvent::CloseRequested);
    run();
    EXPECT_EQ(presents(), 4);
    EXPECT_FALSE(std::any_of(host_.log.begin(), host_.log.end(),
                             [](const std::string& e) { return e.starts_with("place_window"); }));
}

// The player is not even started, so a missing sound device says nothing.
TEST_F(ShowRun, MutedShowNeverStartsThePlayer) {
    show_settings.mute = true;
    player_.start_succeeds = false;
    host_.at_frame(3, HostEvent::EscapePressed);
    run();
    EXPECT_EQ(exit_code_, 0);
    EXPECT_EQ(presents(), 3 + 641);
    EXPECT_EQ(player_.log, (std::vector<std::string>{"close"}));
    EXPECT_FALSE(std::any_of(host_.log.begin(), host_.log.end(),
                             [](const std::string& e) { return e.starts_with("message_box"); }));
}

// The browser's loop drives the show through start, turns and shutdown; it
// must make exactly the calls of the blocking loop, in the same order.
struct LoopScenario {
    const char* name;
    long frames;  // presented in the run
    std::vector<std::pair<long, HostEvent>> events;
    bool activates_on_show = true;
    bool without_video_modes = false;
};

struct ShowRecord {
    std::vector<std::string> adapter_calls;
    std::vector<std::string> device_calls;
    std::vector<std::string> host_calls;
    std::vector<std::string> player_calls;
    int exit_code = -1;
    // Split runs: the frames presented so far after each turn that returned true.
    std::vector<long> presents_after_turn;
};

// run_to_exit_process takes a plain function: the split run reports here.
ShowRecord* split_record = nullptr;
CallLog split_device_log;

long presents_in(const std::vector<std::string>& calls) {
    return std::count(calls.begin(), calls.end(), "Present(null, null, null, null)");
}

void split_loop() {
    shell_start();
    while (shell_turn()) split_record->presents_after_turn.push_back(presents_in(*split_device_log));
    shutdown_program(nullptr);
}

ShowRecord record_show(const LoopScenario& scenario, bool split) {
    FakeHost host;
    host.frame_step = [](long) { return kStep; };
    host.activates_on_show = scenario.activates_on_show;
    for (const auto& [frame, event] : scenario.events) host.at_frame(frame, event);
    auto* adapter = new TestAdapter;
    if (scenario.without_video_modes) adapter->modes.clear();
    FakePlayer player;

    ShowRecord record;
    split_record = &record;
    split_device_log = adapter->device_log;
    {
        const InstalledPlatform platform({.host = &host, .direct3d = test_adapter_factory(adapter), .player = &player});
        record.exit_code = run_to_exit_process(split ? split_loop : program_entry);
    }
    record.adapter_calls = adapter->log;
    record.device_calls = *adapter->device_log;
    record.host_calls = host.log;
    record.player_calls = player.log;
    adapter->Release();
    return record;
}

TEST(SplitLoop, MakesTheCallsOfTheBlockingLoopAndDrawsOneFramePerTurn) {
    const LoopScenario scenarios[] = {
        {"escape then the whole fade", 10 + 641, {{10, HostEvent::EscapePressed}, {300, HostEvent::EscapePressed}}},
        {"close", 5, {{5, HostEvent::CloseRequested}}},
        {"switched away during the fade", 40, {{3, HostEvent::EscapePressed}, {40, HostEvent::Deactivated}}},
        {"never active", 0, {}, false},
        {"no video mode", 0, {}, true, true},
    };
    for (const LoopScenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        const ShowRecord blocking = record_show(scenario, false);
        const ShowRecord split = record_show(scenario, true);
        EXPECT_EQ(presents_in(blocking.device_calls), scenario.frames);
        EXPECT_EQ(split.adapter_calls, blocking.adapter_calls);
        EXPECT_EQ(split.device_calls, blocking.device_calls);
        EXPECT_EQ(split.host_calls, blocking.host_calls);
        EXPECT_EQ(split.player_calls, blocking.player_calls);
        EXPECT_EQ(split.exit_code, blocking.exit_code);
        for (std::size_t turn = 0; turn < split.presents_after_turn.size(); ++turn)
            ASSERT_EQ(split.presents_after_turn[turn], static_cast<long>(turn) + 1) << "turn " << turn;
    }
}

}  // namespace
