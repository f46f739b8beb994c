// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "display/device.h"
#include "images/jpeg_decode.h"
#include "images/texture_set.h"
#include "images/texture_set_testing.h"
#include "recording_device.h"

namespace {

// Checks that texture_set_init fills texture_slots from the embedded images in the right order and
// with the right texels, and that one failing step does not stop the rest. Each test runs against
// a RecordingDevice put into the global device, which logs calls, can be told to fail some of them
// and keeps its surfaces' bytes readable. Expected tiles are cut from the same files, decoded here
// through decode_jpeg, so what is tested is the cutting, masking and uploading. The slots, the
// device and texture_set_pictures are globals, so the fixture resets them after each test.
ImageRecord decoded(const assets::EmbeddedFile& file) {
    MemoryFile memory{static_cast<std::int32_t>(file.size), 0, file.bytes};
    std::optional<ImageRecord> image = decode_jpeg(memory);
    EXPECT_TRUE(image);
    return image ? std::move(*image) : ImageRecord{};
}

class TextureSetTest : public testing::Test {
protected:
    void SetUp() override { device = recording_ = new RecordingDevice; }
    // The textures are released while their device still exists; the global pointer is cleared
    // last so that it does not outlive the device.
    void TearDown() override {
        texture_set_pictures = embedded_pictures_;
        texture_set_release();
        device->Release();
        device = nullptr;
    }

    // The slot must hold a texture made by the recording device: the cast is unchecked and a null
    // slot would be dereferenced.
    static const RecordingSurface& surface(int slot) {
        return *static_cast<RecordingTexture*>(texture_slots[slot])->levels[0];
    }
    // Fits only the 32-bit slots, 0–8 and 11–22, where a texel is 4 bytes with alpha in byte 3.
    // Rows are stepped by the surface's pitch, which need not be 256 * 4.
    static std::array<std::uint8_t, 4> texel(int slot, int x, int y) {
        const RecordingSurface& s = surface(slot);
        std::array<std::uint8_t, 4> bytes;
        std::memcpy(bytes.data(), s.bits.data() + static_cast<std::size_t>(y) * s.pitch + x * 4, 4);
        return bytes;
    }
    // Decoded rows have no padding: in a 600-wide image, pixel (1, 2) starts at byte (2 * 600 + 1)
    // * 4 = 4804.
    static std::array<std::uint8_t, 4> pixel(const ImageRecord& image, int x, int y) {
        std::array<std::uint8_t, 4> bytes;
        std::memcpy(bytes.data(), image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4, 4);
        return bytes;
    }
    // Slot's texels against the image square at (left, top), the part
    // beyond the image's right edge zero.
    static void expect_tile(int slot, const ImageRecord& image, int left, int top) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Only the right edge is guarded, so rows top to top + 255 must exist in the
                // image. In slot 2, left is 512 and the picture 600 wide: x = 87 is the last
                // column taken from it, and from x = 88 on zeros are expected. A width of 0 makes
                // the whole tile expected zero, without reading any pixel.
                const auto expected =
                    left + x < image.width ? pixel(image, left + x, top + y) : std::array<std::uint8_t, 4>{};
                // The assertion leaves this helper at the first mismatch, instead of reporting up
                // to 65,536 of them; the calling test carries on.
                ASSERT_EQ(texel(slot, x, y), expected) << "slot " << slot << " at " << x << "," << y;
            }
    }
    static void expect_raw(int slot, const assets::EmbeddedFile& file, std::size_t row_bytes) {
        const RecordingSurface& s = surface(slot);
        // Compared row by row, since the file's rows are tight while the surface's are a pitch
        // apart.
        for (std::size_t y = 0; y < s.desc.Height; ++y)
            ASSERT_EQ(std::memcmp(s.bits.data() + y * s.pitch, file.bytes + y * row_bytes, row_bytes), 0)
                << "slot " << slot << " row " << y;
    }

    RecordingDevice* recording_ = nullptr;
    const TextureSetPictures embedded_pictures_ = texture_set_pictures;
};

TEST_F(TextureSetTest, MakesTheTwentyFourTexturesInSlotOrder) {
    ASSERT_EQ(texture_set_init(), 0);
    std::vector<std::string> creates;
    for (const std::string& call : recording_->calls())
        if (call.starts_with("CreateTexture")) creates.push_back(call);
    // Nine picture tiles, two glyph atlases, twelve background tiles and the sprite make 24. The
    // last two arguments are format and pool: 21 is A8R8G8B8, 26 is A4R4G4B4, 23 is R5G6B5, and 1
    // is the managed pool.
    std::vector<std::string> expected(9, "CreateTexture(256, 256, 1, 0, 21, 1)");
    expected.insert(expected.end(), 2, "CreateTexture(256, 256, 1, 0, 26, 1)");
    expected.insert(expected.end(), 12, "CreateTexture(256, 256, 1, 0, 21, 1)");
    expected.push_back("CreateTexture(32, 32, 1, 0, 23, 1)");
    EXPECT_EQ(creates, expected);
    for (int slot = 0; slot < kTextureSlots; ++slot) EXPECT_NE(texture_slots[slot], nullptr) << slot;
}

TEST_F(TextureSetTest, PictureTilesCarryTheMaskAsAlpha) {
    ASSERT_EQ(texture_set_init(), 0);
    ImageRecord picture = decoded(assets::picture_jpg);
    const ImageRecord mask = decoded(assets::picture_mask_jpg);
    int clear = 0, opaque = 0;
    for (std::size_t k = 0; k < picture.pixels.size(); k += 4) {
        // The mask's first colour byte becomes the alpha of the pixel at the same offset, which
        // needs a mask of the picture's own size.
        picture.pixels[k + 3] = mask.pixels[k];
        clear += mask.pixels[k] == 0;
        opaque += mask.pixels[k] == 255;
    }
    // The mask has both: the rays show around the picture.
    EXPECT_GT(clear, 10000);
    EXPECT_GT(opaque, 10000);
    // Tiles run across and then down, three to a row: slot 4 is row 1, column 1, hence (256, 256).
    expect_tile(0, picture, 0, 0);
    expect_tile(2, picture, 512, 0);  // 88 picture columns, then transparent
    expect_tile(4, picture, 256, 256);
    expect_tile(8, picture, 512, 512);
}

TEST_F(TextureSetTest, BackgroundTilesAreWholeAndTransparent) {
    ASSERT_EQ(texture_set_init(), 0);
    const ImageRecord background = decoded(assets::background_jpg);
    // Here a row has four tiles, starting at slot 11: slot 22 is 11 + 2 * 4 + 3, so row 2, column
    // 3, at (768, 512).
    expect_tile(11, background, 0, 0);
    expect_tile(16, background, 256, 256);
    expect_tile(22, background, 768, 512);
    for (int slot = 11; slot <= 22; ++slot)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) ASSERT_EQ(texel(slot, x, y)[3], 0) << slot;
}

TEST_F(TextureSetTest, RawImagesAreUploadedAsTheyAre) {
    ASSERT_EQ(texture_set_init(), 0);
    expect_raw(9, assets::glyphs_1_raw, 512);
    expect_raw(10, assets::glyphs_2_raw, 512);
    expect_raw(23, assets::sprite_raw, 64);
}

// Slot 5 is the sixth texture made, and its tile the sixth lock.
TEST_F(TextureSetTest, AFailedUploadStillBuildsTheRest) {
    struct Case {
        const char* operation;
        bool slot_kept;
    };
    for (const Case& c : {Case{"CreateTexture", false}, Case{"LockRect", true}, Case{"UnlockRect", true}}) {
        SCOPED_TRACE(c.operation);
        int seen = 0;
        recording_->failures = [&c, &seen](const std::string& operation, int) {
            // The counter moves only when the operation matches, because && stops before it
            // otherwise; the sixth match, with seen at 5, is the one that fails.
            return operation == c.operation && seen++ == 5;
        };
        EXPECT_EQ(texture_set_init(), -1);
        // A texture that was never created leaves its slot null, while one whose lock or unlock
        // failed stays in place.
        EXPECT_EQ(texture_slots[5] != nullptr, c.slot_kept);
        for (int slot = 0; slot < kTextureSlots; ++slot)
            if (slot != 5) {
                EXPECT_NE(texture_slots[slot], nullptr) << slot;
            }
        expect_tile(
            6,
            [] {
                ImageRecord picture = decoded(assets::picture_jpg);
                const ImageRecord mask = decoded(assets::picture_mask_jpg);
                for (std::size_t k = 0; k < picture.pixels.size(); k += 4) picture.pixels[k + 3] = mask.pixels[k];
                return picture;
            }(),
            0, 512);
        expect_raw(23, assets::sprite_raw, 64);
        texture_set_release();
    }
}

// A copy of the file whose data stops halfway at an end-of-image marker.
std::vector<unsigned char> ended_halfway(const assets::EmbeddedFile& file) {
    // The length is unchanged, so unlike a file cut short the decoder meets an end marker with
    // data still behind it. The embedded bytes are only copied, never altered.
    std::vector<unsigned char> bytes(file.bytes, file.bytes + file.size);
    bytes[bytes.size() / 2] = 0xFF;
    bytes[bytes.size() / 2 + 1] = 0xD9;
    return bytes;
}

// Whichever picture fails, init fails but every slot is built: tiles with
// nothing to be cut from stay transparent black, and without its mask the
// picture keeps alpha 0 throughout.
TEST_F(TextureSetTest, AFailedDecodeFailsInitButBuildsEverySlot) {
    const ImageRecord picture = decoded(assets::picture_jpg);
    ImageRecord masked = picture;
    const ImageRecord mask = decoded(assets::picture_mask_jpg);
    for (std::size_t k = 0; k < masked.pixels.size(); k += 4) masked.pixels[k + 3] = mask.pixels[k];
    const ImageRecord background = decoded(assets::background_jpg);
    const ImageRecord nothing;
    struct Case {
        const char* name;
        // Names which of the set's source files the case replaces.
        const assets::EmbeddedFile* TextureSetPictures::*file;
        std::size_t cut;  // 0: damaged instead
        const ImageRecord* picture_tiles;
        const ImageRecord* background_tiles;
    };
    const Case cases[] = {
        {"picture cut short", &TextureSetPictures::picture, 20000, &nothing, &background},
        {"picture damaged", &TextureSetPictures::picture, 0, &nothing, &background},
        {"mask damaged", &TextureSetPictures::mask, 0, &picture, &background},
        {"background damaged", &TextureSetPictures::background, 0, &masked, &nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureSetPictures embedded = texture_set_pictures;
        const assets::EmbeddedFile& original = *(embedded.*c.file);
        const std::vector<unsigned char> broken =
            c.cut ? std::vector<unsigned char>(original.bytes, original.bytes + c.cut) : ended_halfway(original);
        // The replacement and its bytes live only for this pass of the loop, so the embedded
        // pictures go back straight after init, before anything is checked.
        const assets::EmbeddedFile replacement{broken.data(), static_cast<std::uint32_t>(broken.size())};
        texture_set_pictures.*c.file = &replacement;
        EXPECT_EQ(texture_set_init(), -1);
        texture_set_pictures = embedded;
        for (int slot = 0; slot < kTextureSlots; ++slot) EXPECT_NE(texture_slots[slot], nullptr) << slot;
        expect_tile(4, *c.picture_tiles, 256, 256);
        expect_tile(22, *c.background_tiles, 768, 512);
        texture_set_release();
    }
}

TEST_F(TextureSetTest, ReleaseLetsGoOfTheTexturesThatWereMade) {
    recording_->failures = [](const std::string& operation, int occurrence) {
        return operation == "CreateTexture" && occurrence == 5;
    };
    EXPECT_EQ(texture_set_init(), -1);
    IDirect3DTexture8* kept = texture_slots[6];
    kept->AddRef();
    texture_set_release();
    for (IDirect3DTexture8* slot : texture_slots) EXPECT_EQ(slot, nullptr);
    // The set held the only other reference: the count goes from 1 to 2 with AddRef, back to 1 in
    // the release, and reaches 0 here. A reference the set had kept would leave 1.
    EXPECT_EQ(kept->Release(), 0u);
    texture_set_release();  // again, with every slot empty
}

}  // namespace
