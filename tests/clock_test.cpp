// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include "base/clock.h"
#include "fake_host.h"
#include "platform/install.h"

namespace {

// A counter the test sets directly.
class CounterHost : public testing::Test {
protected:
    // The leading :: is needed: inside this declaration Host already names the nested struct
    // itself.
    struct Host final : public ::Host {
        std::int64_t counter = 0;
        std::int64_t frequency = 3'579'545;
        void create_window(const char*, int, int, int, int) override {}
        void destroy_window() override {}
        bool show_window() override { return true; }
        void poll_events(std::vector<HostEvent>&) override {}
        void set_cursor_visible(bool) override {}
        void message_box(const char*, const char*) override {}
        std::int64_t performance_counter() override { return counter; }
        std::int64_t performance_frequency() override { return frequency; }
    } host_;
    // Declared after host_, so it is built once host_ exists and destroyed before it.
    const InstalledPlatform platform_{{.host = &host_}};
};

TEST_F(CounterHost, TickTurnsCountsIntoFixedPointSecondsAndCarriesTheRemainder) {
    host_.counter = 1000;
    clock_reset();
    EXPECT_EQ(frame_delta, 0.0f);

    // 50,000 counts × 65536 / 3,579,545 = 915.4, and the whole steps are handed out: 915.
    host_.counter = 1000 + 50'000;
    clock_tick();
    EXPECT_EQ(frame_delta, 915.0f / 65536.0f);  // 0.0139617919921875 s

    // 49,976 counts were handed out; the 24 left over join the next interval,
    // which would give only 914 steps without them.
    host_.counter += 49'976;
    clock_tick();
    EXPECT_EQ(frame_delta, 915.0f / 65536.0f);
}

TEST_F(CounterHost, IntervalsBelowOneStepAreNotLost) {
    host_.frequency = 65536 * 100;  // 100 counts per step
    clock_reset();
    double total = 0.0;
    // With 30 counts a tick the steps fill up on ticks 4, 7 and 10 (120, 210 and 300 counts); the
    // others give a delta of 0.
    for (int i = 0; i < 10; ++i) {
        host_.counter += 30;
        clock_tick();
        total += frame_delta;
    }
    // 300 counts make three whole steps, each handed out once it has filled up.
    EXPECT_EQ(total, 3.0 / 65536.0);
}

TEST_F(CounterHost, SumOfDeltasFollowsTheCounter) {
    host_.frequency = 1'000'000'000;
    clock_reset();
    double total = 0.0;
    std::int64_t step = 16'666'667;
    for (int i = 0; i < 10'000; ++i) {
        // The varying part keeps the intervals from being all alike. The deltas are whole
        // multiples of 1/65536, which float and double hold exactly at this size, so the sum lags
        // the counter by less than one step and gathers no rounding error.
        host_.counter += step + (i % 7) * 1'234;
        clock_tick();
        total += frame_delta;
    }
    const double elapsed = static_cast<double>(host_.counter) / host_.frequency;
    EXPECT_LE(total, elapsed);
    EXPECT_GT(total, elapsed - 1.0 / 65536.0);
}

TEST_F(CounterHost, EdgesOfTheRange) {
    struct Case {
        const char* what;
        std::int64_t frequency;
        std::int64_t difference;
        float delta;
    };
    // 4294967295 has no exact float and becomes 4294967296.0f, so the last row expects exactly
    // 65536 s.
    const Case cases[] = {
        {"one second exactly", 3'579'545, 3'579'545, 1.0f},
        {"no time", 3'579'545, 0, 0.0f},
        {"counter running backwards", 3'579'545, -500, 0.0f},
        {"no counter", 0, 123'456, 0.0f},
        {"65536 s or more is held at the largest interval", 1000, 1000LL * 70'000, 4294967295.0f / 65536.0f},
    };
    for (const Case& c : cases) {
        host_.frequency = c.frequency;
        // Starting above zero keeps the counter itself positive in the row that goes back by 500:
        // it is the difference that is negative.
        host_.counter = 5'000;
        clock_reset();
        host_.counter += c.difference;
        clock_tick();
        EXPECT_EQ(frame_delta, c.delta) << c.what;
    }

    // A whole second leaves nothing behind: the next tick at the same count is 0.
    host_.frequency = 3'579'545;
    clock_reset();
    host_.counter += 3'579'545;
    clock_tick();
    clock_tick();
    EXPECT_EQ(frame_delta, 0.0f);
}

}  // namespace
