// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "fake_player.h"
#include "music/music.h"
#include "platform/install.h"
#include "sound_card.h"

namespace {

// Checks the file callbacks that serve the embedded module from memory, the module's byte layout,
// and what startup and shutdown ask of a player. The callback tests open a file, place it with a
// seek, then read or tell and compare with the embedded bytes. The layout test walks the same
// bytes with a cursor and no callback, so the lengths stored in the module must lead it exactly to
// the end. The last two tests install a fake player and read its log.
constexpr int kModuleSize = 56528;

// A memory file from the open callback, closed when the test ends.
struct OpenedFile {
    // The name is null, and the file is still the embedded module.
    void* file = music_file_open(nullptr);
    ~OpenedFile() { music_file_close(file); }
    int tell() const { return music_file_tell(file); }
};

TEST(MemoryFile, OpensOverTheWholeEmbeddedModule) {
    OpenedFile opened;
    const auto& memory = *static_cast<MemoryFile*>(opened.file);
    EXPECT_EQ(memory.size, kModuleSize);
    EXPECT_EQ(memory.position, 0);
    EXPECT_EQ(memory.data, assets::module_xm.bytes);
}

TEST(MemoryFile, ReadStopsAtTheEnd) {
    OpenedFile opened;
    music_file_seek(opened.file, 56500, 0);
    std::vector<unsigned char> buffer(100, 0xEE);
    // 56528 - 56500 leaves 28 bytes, so a request for 100 returns 28, the count copied.
    EXPECT_EQ(music_file_read(buffer.data(), 100, opened.file), 28);
    EXPECT_EQ(opened.tell(), kModuleSize);
    EXPECT_EQ(std::memcmp(buffer.data(), assets::module_xm.bytes + 56500, 28), 0);
    EXPECT_EQ(buffer[28], 0xEE);  // nothing past the module was copied
    EXPECT_EQ(music_file_read(buffer.data(), 100, opened.file), 0);
    EXPECT_EQ(opened.tell(), kModuleSize);
}

TEST(MemoryFile, SeeksFromEachOriginAndBoundsTheEnd) {
    struct Case {
        int from;
        int offset;
        int origin;
        int position;
    };
    // The module ends at 56528, so -28 from the end is 56500. The low 8 bits of 256 are 0, which
    // makes it a seek from the start.
    const Case cases[] = {
        {100, 0, 2, kModuleSize},   // from the end
        {100, 10, 2, kModuleSize},  // past the end: held there
        {100, -28, 2, 56500},
        {100, -20, 1, 80},  // from the position
        {100, 60000, 1, kModuleSize},
        {100, 5, 7, 100},    // unknown origin: no move
        {100, 42, 0, 42},    // from the start
        {100, 42, 256, 42},  // the origin is taken as 8 bits
    };
    for (const Case& c : cases) {
        OpenedFile opened;
        music_file_seek(opened.file, c.from, 0);
        music_file_seek(opened.file, c.offset, c.origin);
        EXPECT_EQ(opened.tell(), c.position) << c.from << " " << c.offset << " " << c.origin;
    }
}

TEST(MemoryFile, APositionBeforeTheStartReadsFromTheStart) {
    OpenedFile opened;
    music_file_seek(opened.file, -100, 0);
    // Seek keeps a negative position as it is. The read takes it as 0, so 17 bytes later the
    // position is 17 and not -83.
    EXPECT_EQ(opened.tell(), -100);
    // One byte more than is read, zeroed, so the id ends as a C string.
    char id[18] = {};
    EXPECT_EQ(music_file_read(id, 17, opened.file), 17);
    EXPECT_STREQ(id, "Extended Module: ");
    EXPECT_EQ(opened.tell(), 17);
}

TEST(MemoryFile, NegativeOrHugeLengthsStayInsideTheModule) {
    OpenedFile opened;
    std::vector<unsigned char> buffer(kModuleSize);
    EXPECT_EQ(music_file_read(buffer.data(), -5, opened.file), 0);
    EXPECT_EQ(opened.tell(), 0);
    music_file_seek(opened.file, 10, 0);
    // 10 + 0x7FFFFFFF does not fit in 32 signed bits, so the length must be held to the 56518
    // bytes left.
    EXPECT_EQ(music_file_read(buffer.data(), 0x7FFFFFFF, opened.file), kModuleSize - 10);
}

TEST(MemoryFile, TwoOpensAreIndependent) {
    OpenedFile first, second;
    EXPECT_NE(first.file, second.file);
    char byte;
    music_file_seek(first.file, 1000, 0);
    EXPECT_EQ(music_file_read(&byte, 1, first.file), 1);
    EXPECT_EQ(first.tell(), 1001);
    EXPECT_EQ(second.tell(), 0);
}

// The module's shape, read straight from the embedded bytes.
class ModuleBytes : public testing::Test {
protected:
    const unsigned char* bytes = assets::module_xm.bytes;
    // Offset of the next unread byte. The readers below move it on, and the test sets it to jump
    // to a field or block.
    std::size_t at = 0;

    unsigned u8() { return bytes[at++]; }
    unsigned u16() { return u8() | u8() << 8; }
    unsigned u32() { return u16() | u16() << 16; }
};

TEST_F(ModuleBytes, HaveTheShapeTheShowWasMadeFor) {
    ASSERT_EQ(assets::module_xm.size, static_cast<std::uint32_t>(kModuleSize));
    // The array goes on for four bytes past the module: its length once more, low byte first, not
    // counted in size.
    const unsigned char* count = bytes + kModuleSize;
    EXPECT_EQ(count[0] | count[1] << 8 | count[2] << 16 | count[3] << 24, kModuleSize);

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 17), "Extended Module: ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 17), 20), std::string(20, '\0'));
    EXPECT_EQ(bytes[37], 0x1A);
    // From here the header fields are read in file order. Each check also moves the cursor, so
    // taking one out shifts all that follow.
    at = 58;
    EXPECT_EQ(u16(), 0x0104u);
    EXPECT_EQ(u32(), 276u);
    const unsigned song_length = u16();
    EXPECT_EQ(song_length, 16u);
    EXPECT_EQ(u16(), 3u);  // restart position
    EXPECT_EQ(u16(), 4u);  // channels
    const unsigned patterns = u16();
    EXPECT_EQ(patterns, 11u);
    const unsigned instruments = u16();
    EXPECT_EQ(instruments, 31u);
    EXPECT_EQ(u16(), 1u);  // linear frequency table
    EXPECT_EQ(u16(), 3u);  // tempo
    EXPECT_EQ(u16(), 135u);
    // The cursor is now at 58 + 2 + 4 + 8 * 2 = 80, where the order list begins.
    EXPECT_EQ(std::vector<unsigned char>(bytes + at, bytes + at + song_length),
              (std::vector<unsigned char>{2, 1, 3, 0, 0, 3, 6, 7, 0, 0, 4, 4, 5, 5, 8, 10}));

    // The header length of 276 counts from its own field at offset 60, so the patterns begin at
    // 336.
    at = 60 + 276;
    std::vector<unsigned> rows;
    for (unsigned p = 0; p < patterns; ++p) {
        const std::size_t start = at;
        const unsigned header = u32();
        EXPECT_EQ(u8(), 0u);
        rows.push_back(u16());
        const unsigned packed = u16();
        // The pattern header's length includes its own four bytes, so the jump counts from start
        // and not from the cursor.
        at = start + header + packed;
    }
    EXPECT_EQ(rows, (std::vector<unsigned>{128, 128, 128, 64, 128, 128, 128, 128, 128, 64, 128}));

    std::vector<unsigned> sample_lengths;
    unsigned sample_bytes = 0;
    for (unsigned i = 0; i < instruments; ++i) {
        const std::size_t start = at;
        const unsigned header = u32();
        at += 23;
        const unsigned samples = u16();
        EXPECT_EQ(samples, i < 12 ? 1u : 0u) << "instrument " << i + 1;
        // Skips the rest of the instrument header by its stored length, which also works for the
        // instruments without samples.
        at = start + header;
        unsigned data = 0;
        for (unsigned s = 0; s < samples; ++s) {
            const unsigned length = u32();
            sample_lengths.push_back(length);
            data += length;
            // A sample header is 40 bytes, 4 of them the length just read. The headers stand
            // together before the sample data, so the data is skipped after the loop.
            at += 36;
        }
        at += data;
        sample_bytes += data;
    }
    // Ending here means that the stored lengths skipped on the way add up to the whole module.
    EXPECT_EQ(at, static_cast<std::size_t>(kModuleSize));
    EXPECT_EQ(sample_bytes, 36692u);
    EXPECT_EQ(std::count(sample_lengths.begin(), sample_lengths.end(), 0u), 3);
}

TEST(MusicWithoutAPlayer, ShutdownWhenNothingWasStartedOnlyClosesHarmlessly) {
    InstalledSoundCard sound_card;
    music_volume(10);  // no module: nothing to set
    music_play();
    music_shutdown();
    music_shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(MusicStartup, GivesThePlayerAllFiveCallbacks) {
    // Declared outside the scope of the install, so its record can be read once the platform is
    // gone.
    FakePlayer player;
    {
        const InstalledPlatform platform({.player = &player});
        music_startup();
    }
    EXPECT_EQ(player.callbacks.open, &music_file_open);
    EXPECT_EQ(player.callbacks.close, &music_file_close);
    EXPECT_EQ(player.callbacks.read, &music_file_read);
    EXPECT_EQ(player.callbacks.seek, &music_file_seek);
    EXPECT_EQ(player.callbacks.tell, &music_file_tell);
    EXPECT_EQ(player.log, (std::vector<std::string>{"start 44100", "load"}));
}

TEST(MusicShutdown, LeavesNoHandleToTheFreedModule) {
    FakePlayer player;
    {
        const InstalledPlatform platform({.player = &player});
        music_startup();
        music_shutdown();
        music_volume(7);
        music_play();
    }
    // Still 64: the volume set after shutdown did not reach the module.
    EXPECT_EQ(player.module.global_volume.load(), 64);
    EXPECT_EQ(player.log, (std::vector<std::string>{"start 44100", "load", "free", "close"}));
}

}  // namespace
