// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "music/music.h"
#include "backends/xmp/xmp_player.h"
#include "backends/xmp/xmp_player_testing.h"
#include "said.h"
#include "sound_card.h"

namespace {

// Runs the libxmp player first on an output the test drives by hand, then on SDL's. The order is
// the same throughout: set the file callbacks, start (which opens the output), load (which reads
// the module through the callbacks), play, then free before close. With the manual output, the
// song advances only when a test calls render, so the samples can be compared exactly and the log
// shows the order of output calls. The SDL tests choose the audio driver through the environment
// before they start the player.
constexpr int kRate = 44100;

// An output the test drives: it mixes only when asked, on the test's thread.
class ManualOutput final : public AudioOutput {
public:
    // Logs the attempt before it can fail, so a refused open shows in the log too. The mix
    // function is kept only when the open succeeds.
    bool open(int rate, MixFunction given) override {
        log.push_back("open " + std::to_string(rate));
        if (!opens) return false;
        mix = given;
        return true;
    }
    void resume() override { log.push_back("resume"), running = true; }
    void pause() override { log.push_back("pause"), running = false; }
    void close() override { log.push_back("close"), running = false; }

    // A frame is two samples, left and right. While paused, the mix function is not called and the
    // zeroed buffer comes back as silence.
    std::vector<std::int16_t> render(int frames) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
        if (running) mix(samples.data(), frames);
        return samples;
    }

    // Set to false to make open fail, as if there were no sound device.
    bool opens = true;
    bool running = false;
    MixFunction mix = nullptr;
    std::vector<std::string> log;
};

// Counts the calls that reach the music's file callbacks.
int opens = 0, closes = 0;
void* counting_open(const char* name) {
    ++opens;
    return music_file_open(name);
}
// Also receives the files made by the open functions further down, so it counts closes for those
// as well.
void counting_close(void* file) {
    ++closes;
    music_file_close(file);
}

const PlayerFileCallbacks kMusicCallbacks{music_file_open, music_file_close, music_file_read, music_file_seek,
                                          music_file_tell};

class BuiltInPlayer : public testing::Test {
protected:
    // The callbacks must be in place before start, which fails without them.
    void SetUp() override { player().set_file_callbacks(kMusicCallbacks); }
    void TearDown() override {
        // Modules go before the output closes. A test that frees a module itself must also clear
        // modules_, or it would be freed a second time here.
        for (PlayerModule* module : modules_) player().free(module);
        player().close();
    }

    Player& player() { return player_; }

    // Notes the module for TearDown. Called again in a test, it starts the player anew, which
    // closes the output first.
    PlayerModule* start_and_load() {
        EXPECT_TRUE(player().start(kRate));
        PlayerModule* module = player().load();
        if (module) modules_.push_back(module);
        return module;
    }

    PlayerModuleReport report(PlayerModule* module) {
        PlayerModuleReport shape;
        EXPECT_TRUE(player_module_report(module, shape));
        return shape;
    }

    // Level over both channels together. The samples must not be empty, since the sum is divided
    // by their count. It adds up in double because a few loud squares would overflow an int.
    static double rms(const std::vector<std::int16_t>& samples) {
        double sum = 0.0;
        for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
        return std::sqrt(sum / static_cast<double>(samples.size()));
    }

    // Declared before the player that refers to it, so it is built first and destroyed last.
    ManualOutput output_;
    XmpPlayer player_{output_};
    std::vector<PlayerModule*> modules_;
};

TEST_F(BuiltInPlayer, LoadsTheEmbeddedModuleThroughTheCallbacksAndReportsItsShape) {
    player().set_file_callbacks({counting_open, counting_close, music_file_read, music_file_seek, music_file_tell});
    PlayerModule* module = start_and_load();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);  // opened, read and closed within the load

    const PlayerModuleReport shape = report(module);
    EXPECT_EQ(shape.channels, 4);
    EXPECT_EQ(shape.instruments, 31);
    EXPECT_EQ(shape.restart, 3);
    EXPECT_EQ(shape.tempo, 3);
    EXPECT_EQ(shape.bpm, 135);
    EXPECT_EQ(shape.orders, (std::vector<int>{2, 1, 3, 0, 0, 3, 6, 7, 0, 0, 4, 4, 5, 5, 8, 10}));
    // libxmp keeps one blank pattern of its own after the module's eleven.
    ASSERT_GE(shape.pattern_rows.size(), 11u);
    EXPECT_EQ(std::vector<int>(shape.pattern_rows.begin(), shape.pattern_rows.begin() + 11),
              (std::vector<int>{128, 128, 128, 64, 128, 128, 128, 128, 128, 64, 128}));
    ASSERT_EQ(shape.sample_lengths.size(), 12u);
    EXPECT_EQ(std::accumulate(shape.sample_lengths.begin(), shape.sample_lengths.end(), 0), 36692);
    EXPECT_EQ(std::count(shape.sample_lengths.begin(), shape.sample_lengths.end(), 0), 3);
}

TEST_F(BuiltInPlayer, StartNeedsAllCallbacksAndAnOutput) {
    PlayerFileCallbacks missing_tell = kMusicCallbacks;
    missing_tell.tell = nullptr;
    // One missing callback drops the whole set, so the load below has nothing to open the file
    // with.
    player().set_file_callbacks(missing_tell);
    EXPECT_FALSE(player().start(kRate));
    EXPECT_EQ(player().load(), nullptr);  // all five were cleared

    player().set_file_callbacks(kMusicCallbacks);
    output_.opens = false;
    EXPECT_FALSE(player().start(kRate));
    output_.opens = true;
    EXPECT_TRUE(player().start(kRate));
    // The log checked below has one close from the start refused for its callbacks, which did not
    // get as far as the output, then a close and an open from each of the other three.
    EXPECT_TRUE(player().start(kRate));
    // Every start closes what was open first.
    EXPECT_EQ(output_.log,
              (std::vector<std::string>{"close", "close", "open 44100", "close", "open 44100", "close", "open 44100"}));
}

// Module files that do not open, or hold no module libxmp can load.
void* open_nothing(const char*) { return nullptr; }
const char kWords[] = "Only words, and no module in them.";
void* open_words(const char*) {
    return new MemoryFile{sizeof kWords, 0, reinterpret_cast<const unsigned char*>(kWords)};
}
// 2000 of the 56528 bytes: the id and the 336-byte header are whole, so the id check passes and
// libxmp itself has to refuse the rest.
void* open_module_cut_short(const char*) { return new MemoryFile{2000, 0, assets::module_xm.bytes}; }
// A four-channel Protracker module, one empty pattern long: libxmp plays it,
// but it is not XM.
const std::vector<unsigned char> kProtrackerModule = [] {
    // 1084 bytes of header, ending in the four-byte tag at 1080, then one pattern of 64 rows * 4
    // channels * 4 bytes = 1024. The zeros make the first order pattern 0 and the samples empty.
    std::vector<unsigned char> module(1084 + 1024);
    module[950] = 1;  // song length
    std::memcpy(module.data() + 1080, "M.K.", 4);
    return module;
}();
// The show's header alone, with no channels, patterns or instruments: its
// order list names patterns there are none of.
void* open_module_without_channels(const char*) {
    // Static, because the memory file only points at these bytes and they must outlive this call.
    static const std::vector<unsigned char> module = [] {
        std::vector<unsigned char> header(assets::module_xm.bytes, assets::module_xm.bytes + 60 + 276);
        // The two-byte counts of channels, patterns and instruments. The song length at 64 and the
        // order list keep their values.
        for (std::size_t field : {68, 70, 72}) header[field] = header[field + 1] = 0;
        return header;
    }();
    return new MemoryFile{static_cast<std::int32_t>(module.size()), 0, module.data()};
}
void* open_protracker_module(const char*) {
    return new MemoryFile{static_cast<std::int32_t>(kProtrackerModule.size()), 0, kProtrackerModule.data()};
}

TEST_F(BuiltInPlayer, AModuleThatDoesNotOpenOrLoadIsRefusedWithTheReasonSaid) {
    struct Case {
        void* (*open)(const char*);
        int closes;
        const char* said;
    };
    // A file that did not open must not be closed, hence 0. The others are closed once although
    // the load fails.
    const Case cases[] = {
        {open_nothing, 0, "no music: the module file did not open."},
        {open_words, 1, "no music: the module is not XM (it does not begin with \"Extended Module: \")."},
        {open_module_cut_short, 1, "no music: libxmp did not load the module (the module is damaged or cut short)."},
        {open_protracker_module, 1, "no music: the module is not XM (it does not begin with \"Extended Module: \")."},
        {open_module_without_channels, 1, "no music: the module has no channels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // The count is shared between tests and cases, so each case begins from zero.
        closes = 0;
        player().set_file_callbacks({c.open, counting_close, music_file_read, music_file_seek, music_file_tell});
        ASSERT_TRUE(player().start(kRate));
        // Installed after start, so it holds only what load says.
        Said said;
        EXPECT_EQ(player().load(), nullptr);
        EXPECT_EQ(said.messages, (std::vector<SaidMessage>{{"xmp", MessageLevel::Error, c.said}}));
        EXPECT_EQ(closes, c.closes);
    }
}

TEST_F(BuiltInPlayer, VolumeZeroSilencesWithoutStoppingAndFullVolumeRestores) {
    PlayerModule* reference = start_and_load();
    ASSERT_NE(reference, nullptr);
    player().play(reference);
    // Three seconds played without a break, to compare with the same three seconds played below as
    // loud, silent and restored.
    const std::vector<std::int16_t> expected = output_.render(3 * kRate);
    player().free(reference);
    modules_.clear();

    PlayerModule* module = start_and_load();
    ASSERT_NE(module, nullptr);
    player().play(module);
    EXPECT_EQ(module->global_volume.load(), 64);
    const std::vector<std::int16_t> loud = output_.render(kRate);
    // No pattern has more than 128 rows, so this number grows as the song goes on: row 127 of
    // position 0 gives 127, row 0 of position 1 gives 128.
    const int row_before = report(module).row + 128 * report(module).position;
    module->global_volume.store(0);
    const std::vector<std::int16_t> silent = output_.render(kRate);
    const int row_after = report(module).row + 128 * report(module).position;
    module->global_volume.store(64);
    const std::vector<std::int16_t> restored = output_.render(kRate);

    EXPECT_GT(rms(loud), 1000.0);
    EXPECT_EQ(rms(silent), 0.0);
    // At tempo 3 and 135 bpm a row lasts 3 * 2.5 / 135 s, about 0.056 s, so a second covers some
    // 18 rows.
    EXPECT_GT(row_after, row_before + 10);  // the song went on while silent
    // The restored second begins 2 seconds * 2 samples * 44100 = 176400 samples into the
    // reference. Equality there shows that muting changed the level and nothing in the song's
    // state.
    EXPECT_TRUE(std::equal(restored.begin(), restored.end(), expected.begin() + 2 * 2 * kRate));
    EXPECT_TRUE(std::equal(loud.begin(), loud.end(), expected.begin()));
}

TEST_F(BuiltInPlayer, HalfVolumeHalvesTheMix) {
    PlayerModule* module = start_and_load();
    ASSERT_NE(module, nullptr);
    player().play(module);
    module->global_volume.store(32);
    const std::vector<std::int16_t> half = output_.render(kRate);
    player().free(module);
    modules_.clear();
    module = start_and_load();
    player().play(module);
    const std::vector<std::int16_t> full = output_.render(kRate);
    // Halving an odd sample leaves .5, which a whole sample cannot hold, so a difference of up to
    // 1 is allowed.
    for (std::size_t i = 0; i < full.size(); ++i) ASSERT_NEAR(half[i], full[i] / 2.0, 1.0) << i;
}

TEST_F(BuiltInPlayer, LoopsFromTheRestartPositionForEver) {
    PlayerModule* module = start_and_load();
    ASSERT_NE(module, nullptr);
    player().play(module);
    // Past the end of the order list (about 107 s), in blocks shorter than a row;
    // nowhere on the way does the mix reach full scale.
    int loudest = 0;
    // The 130 seconds, 22394 blocks, only keep a song that fails to loop from running on without
    // end. A row is 2450 frames, so the loop stops within a block of the restart, still on row 0.
    for (int block = 0; report(module).loops == 0 && block < 130 * kRate / 256; ++block)
        for (std::int16_t s : output_.render(256)) loudest = std::max(loudest, std::abs(int{s}));
    EXPECT_LT(loudest, 32000);
    PlayerModuleReport after = report(module);
    EXPECT_EQ(after.loops, 1);
    EXPECT_EQ(after.position, 3);
    EXPECT_EQ(after.row, 0);
    // And it keeps playing: the second pass has sound.
    EXPECT_GT(rms(output_.render(kRate)), 1000.0);
}

TEST_F(BuiltInPlayer, FreeStopsTheMixBeforeTheModuleGoes) {
    PlayerModule* module = start_and_load();
    ASSERT_NE(module, nullptr);
    player().play(module);
    // Drops the entries from start and play, leaving only what free does.
    output_.log.clear();
    player().free(module);
    modules_.clear();
    // Free pauses the output and leaves it open; closing is a separate call.
    EXPECT_EQ(output_.log, (std::vector<std::string>{"pause"}));
    // The output asked to mix again gets silence, not a freed module.
    output_.running = true;
    EXPECT_EQ(rms(output_.render(1024)), 0.0);
}

// The real sound output, on SDL's dummy driver (this machine has no card).
TEST(SoundCardPlayer, MixesOnTheDevicesThreadUntilFreed) {
    // Set before the player starts, since SDL reads the variable when its audio is initialised.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InstalledSoundCard sound_card;
    Player& player = sound_card.player;
    player.set_file_callbacks(kMusicCallbacks);
    ASSERT_TRUE(player.start(kRate));
    PlayerModule* module = player.load();
    ASSERT_NE(module, nullptr);
    player.play(module);
    PlayerModuleReport shape;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The device's thread moves the song on, so the test can only poll. Eight rows take about 0.44
    // s, and the deadline of 5 s leaves room for a slow machine. If time runs out, the check below
    // fails.
    while (player_module_report(module, shape) && shape.row < 8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(shape.row, 8);
    // The song is still playing here, so the free happens while the device's thread may be asking
    // for samples.
    player.free(module);
    player.close();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    player.close();  // again: harmless
}

TEST(SoundCardPlayer, StartFailsWithoutASoundDevice) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    InstalledSoundCard sound_card;
    Player& player = sound_card.player;
    player.set_file_callbacks(kMusicCallbacks);
    Said said;
    EXPECT_FALSE(player.start(kRate));
    // Which driver, and what SDL answered.
    ASSERT_EQ(said.messages.size(), 1u);
    EXPECT_EQ(said.messages[0].tag, "sdl");
    // Only the beginning is compared, so more text may follow.
    EXPECT_TRUE(said.messages[0].text.starts_with(
        "no sound output: the no-such-driver audio driver did not start (Audio target 'no-such-driver' not "
        "available)"));
    // A start that fails leaves SDL's audio shut down, even before close is called.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    player.close();
}

}  // namespace
