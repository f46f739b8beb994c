// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/shell.h"
#include "fake_host.h"
#include "platform/install.h"
#include "platform/process_exit.h"
#include "recording_device.h"
#include "sound_card.h"

namespace {

// The fake host, with its message boxes written into the device's call log
// so they can be placed among the device calls.
class TimelineHost final : public Host {
public:
    explicit TimelineHost(CallLog timeline) : timeline_(std::move(timeline)) {}

    void create_window(const char* title, int x, int y, int w, int h) override {
        host.create_window(title, x, y, w, h);
    }
    void destroy_window() override { host.destroy_window(); }
    bool show_window() override { return host.show_window(); }
    void poll_events(std::vector<HostEvent>& events) override { host.poll_events(events); }
    void set_cursor_visible(bool visible) override { host.set_cursor_visible(visible); }
    void message_box(const char* text, const char* caption) override {
        timeline_->push_back(std::string("message_box ") + caption + ": " + text);
    }
    std::int64_t performance_counter() override { return host.performance_counter(); }
    std::int64_t performance_frequency() override { return host.performance_frequency(); }

    FakeHost host;

private:
    CallLog timeline_;
};

// The show's player with no sound device: the show says so once, between the
// plugin inits and the first frame, and runs silent to the end of its fade.
TEST(ShowWithoutSoundDevice, SaysSoOnceThenRunsSilentAndStillEndsOnEscape) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto* adapter = new TestAdapter;
    TimelineHost timeline(adapter->device_log);
    timeline.host.frame_step = [](long) { return FakeHost::kFrequency / 64; };
    timeline.host.at_frame(3, HostEvent::EscapePressed);
    InstalledSoundCard sound_card;
    int exit_code = -1;
    {
        const InstalledPlatform platform({.host = &timeline, .direct3d = test_adapter_factory(adapter)});
        exit_code = run_to_exit_process(program_entry);
    }

    const std::vector<std::string>& calls = *adapter->device_log;
    const std::string message = "message_box Dunmarrow: Error during initialization of FMOD";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), message), 1);
    // After everything the plugin start-up did on the device, before the first frame.
    const auto first_frame = std::find(calls.begin(), calls.end(), "BeginScene()");
    ASSERT_NE(first_frame, calls.begin());
    EXPECT_EQ(*(first_frame - 1), message);
    EXPECT_NE(std::find(calls.begin(), first_frame, "SetTextureStageState(0, 18, 2)"), first_frame);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Present(null, null, null, null)"), 3 + 641);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    adapter->Release();
}

}  // namespace
