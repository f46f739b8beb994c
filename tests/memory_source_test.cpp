// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <vector>

#include "images/memory_source.h"

namespace {

// A 5,000-byte file read through the source as libjpeg would: refills, and
// consuming or skipping what is in the buffer.
class MemorySourceTest : public testing::Test {
protected:
    void SetUp() override {
        // The pattern repeats every 251 bytes, which does not divide 4096, so the second block
        // differs from the first and a refill from the wrong block shows.
        for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<unsigned char>(i * 7 % 251);
        cinfo_.err = jpeg_std_error(&error_);
        // Creating the decompressor clears the struct except for its error manager and client
        // data, so the error manager goes in before and the source after.
        jpeg_create_decompress(&cinfo_);
        memory_source_attach(&cinfo_, source_, file_);
    }
    void TearDown() override { jpeg_destroy_decompress(&cinfo_); }

    bool fill() { return cinfo_.src->fill_input_buffer(&cinfo_) == TRUE; }
    void skip(long count) { cinfo_.src->skip_input_data(&cinfo_, count); }
    // The count must not exceed the bytes in the buffer, or the unsigned remainder wraps around.
    void consume(std::size_t count) {
        cinfo_.src->next_input_byte += count;
        cinfo_.src->bytes_in_buffer -= count;
    }
    std::vector<unsigned char> buffered() const {
        return {cinfo_.src->next_input_byte, cinfo_.src->next_input_byte + cinfo_.src->bytes_in_buffer};
    }
    std::vector<unsigned char> file_bytes(std::size_t from, std::size_t count) const {
        return {data_.begin() + static_cast<long>(from), data_.begin() + static_cast<long>(from + count)};
    }

    // Exactly 5,000 bytes on the heap: a read past them is an error under ASan.
    std::vector<unsigned char> data_ = std::vector<unsigned char>(5000);
    // Takes its pointer from data_, which must therefore be declared, and so built, first.
    MemoryFile file_{5000, 0, data_.data()};
    jpeg_decompress_struct cinfo_{};
    jpeg_error_mgr error_{};
    MemorySource source_{};
};

TEST_F(MemorySourceTest, HandsOverTheFileIn4096ByteBlocksThenNoData) {
    EXPECT_EQ(cinfo_.src, &source_.manager);
    EXPECT_EQ(cinfo_.src->bytes_in_buffer, 0u);
    EXPECT_EQ(cinfo_.src->resync_to_restart, &jpeg_resync_to_restart);

    ASSERT_TRUE(fill());
    EXPECT_EQ(buffered(), file_bytes(0, 4096));
    EXPECT_EQ(file_.position, 4096);
    consume(4096);

    ASSERT_TRUE(fill());
    EXPECT_EQ(buffered(), file_bytes(4096, 904));
    EXPECT_EQ(file_.position, 5000);
    consume(904);

    EXPECT_FALSE(fill());
    // Asking again at the end must give the same answer and leave the position alone.
    EXPECT_FALSE(fill());
    EXPECT_EQ(file_.position, 5000);
}

TEST_F(MemorySourceTest, SkipsInTheBufferFirstThenInTheFileButNeverPastItsEnd) {
    struct Case {
        long skip;
        std::size_t left_in_buffer;
        std::int32_t position;
        std::size_t next_refill;  // bytes the refill after the skip hands over
    };
    // 30 bytes are left in the buffer when the skip comes.
    // clang-format off
    const Case cases[] = {
        {10, 20, 4096, 904},
        {30, 0, 4096, 904},
        {100, 0, 4166, 834},   // 70 bytes of the file skipped
        {934, 0, 5000, 0},     // exactly to the end
        {100000, 0, 5000, 0},  // far past the end: stops there
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        // Rewinding makes the cases independent: the refill replaces whatever the previous case
        // left in the buffer.
        file_.position = 0;
        ASSERT_TRUE(fill());
        consume(4066);
        skip(c.skip);
        EXPECT_EQ(cinfo_.src->bytes_in_buffer, c.left_in_buffer);
        EXPECT_EQ(file_.position, c.position);
        if (c.left_in_buffer > 0) {
            EXPECT_EQ(buffered(), file_bytes(4096 - c.left_in_buffer, c.left_in_buffer));
            consume(c.left_in_buffer);
        }
        if (c.next_refill == 0) {
            EXPECT_FALSE(fill());
        } else {
            ASSERT_TRUE(fill());
            EXPECT_EQ(buffered(), file_bytes(c.position, c.next_refill));
        }
    }
}

TEST_F(MemorySourceTest, APositionPastTheEndGivesNoDataAndOneBeforeTheStartReadsFromTheStart) {
    file_.position = 6000;
    EXPECT_FALSE(fill());
    skip(10);
    EXPECT_FALSE(fill());
    EXPECT_EQ(file_.position, 6000);

    file_.position = -10;
    ASSERT_TRUE(fill());
    EXPECT_EQ(buffered(), file_bytes(0, 4096));
    consume(4096);
    // The buffer is empty here, so the whole skip falls on the file and counts from byte 0, not
    // from -10: the refill starts at 100, not 90.
    file_.position = -10;
    skip(100);
    ASSERT_TRUE(fill());
    EXPECT_EQ(buffered(), file_bytes(100, 4096));
}

}  // namespace
