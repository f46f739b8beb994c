// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/texture_upload.h"
#include "recording_device.h"

namespace {

// Runs texture_upload on a recording device and inspects the surface bytes, the call log and the
// reference counts it leaves behind. Each test goes through an UploadRun, which installs the
// device, passes the shared source bytes to the upload and at the end releases the texture and
// then the device. No source byte is zero, so a zero in a surface marks a byte the upload left
// alone; the checks on padding, refused formats and unfilled levels rest on that.
const std::vector<BYTE>& source() {
    static const std::vector<BYTE> bytes = [] {
        std::vector<BYTE> made(300000);
        // Values run from 1 to 255 and repeat after 255 bytes. Row sizes such as 256 or 512 are
        // not multiples of that, so a row copied from the wrong place does not match by chance.
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = static_cast<BYTE>(i * 13 % 255 + 1);
        return made;
    }();
    return bytes;
}

bool all_zero(const BYTE* begin, const BYTE* end) {
    return std::all_of(begin, end, [](BYTE b) { return b == 0; });
}

// A recording device standing in as the show's device, and the texture one
// upload made on it.
struct UploadRun {
    UploadRun() { device = recording = new RecordingDevice; }
    // The texture is null when its creation failed. The global is cleared so that no later test
    // sees a released device.
    ~UploadRun() {
        if (texture) texture->Release();
        device->Release();
        device = nullptr;
    }

    int upload(INT width, INT height, D3DFORMAT format, UINT levels) {
        return texture_upload(source().data(), &texture, width, height, format, levels);
    }
    // Needs a texture, so it must not be called after a failed CreateTexture.
    std::vector<RecordingSurface*>& levels() { return static_cast<RecordingTexture*>(texture)->levels; }
    // Every surface reference the upload took has been given back.
    void expect_surfaces_released() {
        // Release returns the count that remains. 1 is the texture's own reference; a surface the
        // upload forgot to give back would show 2.
        for (RecordingSurface* level : levels()) {
            level->AddRef();
            EXPECT_EQ(level->Release(), 1u) << level->name;
        }
    }

    RecordingDevice* recording = nullptr;
    IDirect3DTexture8* texture = nullptr;
};

TEST(TextureUpload, CopiesTightRowsToThePitchOfEachLevel) {
    struct Case {
        INT edge;
        D3DFORMAT format;
        UINT levels;
        std::vector<UINT> row_bytes;  // per level; rows per level: edge >> level
    };
    // Row sizes are edge times bytes per pixel, halved for each level. Asking for 0 levels means
    // the whole chain, so an edge of 8 gives levels of 8, 4, 2 and 1 pixels and rows of 16, 8, 4
    // and 2 bytes.
    const Case cases[] = {
        {256, D3DFMT_A8R8G8B8, 1, {1024}},     {32, D3DFMT_R5G6B5, 1, {64}},
        {256, D3DFMT_A4R4G4B4, 2, {512, 256}},  // level 1 starts at source byte 131,072
        {16, D3DFMT_R8G8B8, 1, {48}},          {8, D3DFMT_A1R5G5B5, 0, {16, 8, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edge) + " format " + std::to_string(c.format));
        UploadRun run;
        ASSERT_EQ(run.upload(c.edge, c.edge, c.format, c.levels), 0);
        ASSERT_EQ(run.levels().size(), c.row_bytes.size());
        // Runs on through all levels, since the source holds them one after another with no gaps:
        // 256 rows of 512 bytes put level 1 at 131,072.
        std::size_t cursor = 0;
        for (std::size_t level = 0; level < c.row_bytes.size(); ++level) {
            const RecordingSurface& surface = *run.levels()[level];
            const UINT row = c.row_bytes[level];
            // With a pitch equal to the row there would be no padding, and the check on it below
            // would prove nothing.
            ASSERT_GT(static_cast<UINT>(surface.pitch), row);
            for (UINT y = 0; y < static_cast<UINT>(c.edge) >> level; ++y) {
                const BYTE* bits = surface.bits.data() + static_cast<std::size_t>(y) * surface.pitch;
                ASSERT_TRUE(std::equal(bits, bits + row, source().begin() + static_cast<long>(cursor))) << y;
                // The pitch's padding is not written.
                ASSERT_TRUE(all_zero(bits + row, bits + surface.pitch)) << y;
                cursor += row;
            }
        }
        run.expect_surfaces_released();
    }
}

TEST(TextureUpload, CallsInOrder) {
    UploadRun run;
    ASSERT_EQ(run.upload(256, 256, D3DFMT_A4R4G4B4, 2), 0);
    // Level 0 is fetched twice before its lock, so there are two references to give back. Each
    // level is unlocked before the next one is fetched. Releases are not among the logged calls,
    // which is why reference counts are checked separately.
    EXPECT_EQ(run.recording->calls(),
              (std::vector<std::string>{"CreateTexture(256, 256, 2, 0, 26, 1)", "texture1.GetSurfaceLevel(0)",
                                        "texture1.GetSurfaceLevel(0)", "texture1.level0.LockRect(null, 0)",
                                        "texture1.level0.UnlockRect()", "texture1.GetSurfaceLevel(1)",
                                        "texture1.level1.LockRect(null, 0)", "texture1.level1.UnlockRect()"}));
}

TEST(TextureUpload, RefusedFormatsKeepTheTextureUnfilled) {
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5}) {
        SCOPED_TRACE(format);
        UploadRun run;
        EXPECT_EQ(run.upload(64, 64, format, 1), -1);
        // The upload reports failure yet leaves the created texture with the caller, who still has
        // to release it; here the destructor does.
        ASSERT_NE(run.texture, nullptr);
        const auto& calls = run.recording->calls();
        // Searched anywhere in the entry, because a surface's calls are logged behind its name, as
        // in texture1.level0.LockRect.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& call) { return call.find("LockRect") != std::string::npos; }),
                  0);
        const std::vector<BYTE>& bits = run.levels()[0]->bits;
        EXPECT_TRUE(all_zero(bits.data(), bits.data() + bits.size()));
        run.expect_surfaces_released();
    }
}

TEST(TextureUpload, FailuresReleaseEverySurfaceAndKeepTheTexture) {
    struct Case {
        const char* operation;
        int occurrence;
        bool texture_kept;
    };
    // Occurrence 0 is the first call of that operation. Only a failed creation leaves no texture
    // behind.
    const Case cases[] = {{"CreateTexture", 0, false}, {"LockRect", 0, true}, {"UnlockRect", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        UploadRun run;
        run.recording->failures = [&c](const std::string& operation, int occurrence) {
            return operation == c.operation && occurrence == c.occurrence;
        };
        EXPECT_EQ(run.upload(256, 256, D3DFMT_A8R8G8B8, 1), -1);
        EXPECT_EQ(run.texture != nullptr, c.texture_kept);
        if (run.texture) run.expect_surfaces_released();
    }
}

TEST(TextureUpload, CompressedLevelIsCopiedWhole) {
    UploadRun run;
    ASSERT_EQ(run.upload(64, 64, D3DFMT_DXT1, 3), 0);
    const RecordingSurface& top = *run.levels()[0];
    // The surface has no bytes beyond the level itself, so comparing all of them below compares
    // exactly one compressed level.
    EXPECT_EQ(top.bits.size(), top.desc.Size);
    EXPECT_TRUE(std::equal(top.bits.begin(), top.bits.end(), source().begin()));
    // Smaller levels have no source of their own and are left alone.
    for (std::size_t level = 1; level < 3; ++level) {
        const std::vector<BYTE>& bits = run.levels()[level]->bits;
        EXPECT_TRUE(all_zero(bits.data(), bits.data() + bits.size()));
    }
    run.expect_surfaces_released();
}

// Halving the top level's sizes can ask for more than a small level holds:
// a 1-pixel-wide chain ends in row sizes of 0, a 600-wide one in rows longer
// than the level's width. Nothing beyond a level's own rows is written.
TEST(TextureUpload, SmallerLevelsGetNoMoreThanTheyHold) {
    struct Case {
        INT width, height;
        D3DFORMAT format;
        UINT bytes_per_pixel;
    };
    // For the 600-wide chain the top row is 2400 bytes, which halves to 150 at level 4; that level
    // is 37 pixels wide and holds 148, so two bytes would spill. The 1-wide chain starts at 2
    // bytes a row and halves to 1 and then 0, though each level is still one pixel wide.
    for (const Case& c : {Case{1, 16, D3DFMT_R5G6B5, 2}, Case{600, 32, D3DFMT_A8R8G8B8, 4}}) {
        SCOPED_TRACE(c.width);
        UploadRun run;
        ASSERT_EQ(run.upload(c.width, c.height, c.format, 0), 0);
        for (RecordingSurface* level : run.levels()) {
            // Taken from the level's real width, not from halving the top row, so the padding
            // checked below starts where the level's own pixels end.
            const UINT row = level->desc.Width * c.bytes_per_pixel;
            for (UINT y = 0; y < level->desc.Height; ++y) {
                const BYTE* bits = level->bits.data() + static_cast<std::size_t>(y) * level->pitch;
                EXPECT_TRUE(all_zero(bits + row, bits + level->pitch)) << level->name << " row " << y;
            }
        }
    }
}

}  // namespace
