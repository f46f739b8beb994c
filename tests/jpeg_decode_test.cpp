// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "assets/assets.h"
#include "images/jpeg_decode.h"
#include "jpeg_writer.h"

namespace {

std::vector<unsigned char> bytes_of(const assets::EmbeddedFile& file) { return {file.bytes, file.bytes + file.size}; }

// What the file's header says, read with libjpeg's own memory source.
struct JpegHeader {
    int width, height, components;
    bool progressive, multiple_scans;
    unsigned restart_interval;
    int luma_h, luma_v, chroma_h, chroma_v;
};

// libjpeg's own memory source over a file, its header read.
struct PlainReader {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};

    explicit PlainReader(const std::vector<unsigned char>& file) {
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
    }
    ~PlainReader() { jpeg_destroy_decompress(&cinfo); }
};

JpegHeader read_header(const std::vector<unsigned char>& file) {
    PlainReader reader(file);
    jpeg_decompress_struct& cinfo = reader.cinfo;
    return JpegHeader{
        static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),    cinfo.num_components,
        cinfo.progressive_mode == TRUE,      jpeg_has_multiple_scans(&cinfo) == TRUE, cinfo.restart_interval,
        cinfo.comp_info[0].h_samp_factor,    cinfo.comp_info[0].v_samp_factor,        cinfo.comp_info[1].h_samp_factor,
        cinfo.comp_info[1].v_samp_factor};
}

// Start-of-scan markers; entropy-coded data never holds FF DA.
int count_scans(const std::vector<unsigned char>& file) {
    int scans = 0;
    for (std::size_t i = 0; i + 1 < file.size(); ++i) scans += file[i] == 0xFF && file[i + 1] == 0xDA;
    return scans;
}

// The finished image the plain way: no buffered-image mode, libjpeg's usual
// RGB output, the same floating-point transform.
std::vector<unsigned char> plain_rgb_decode(const std::vector<unsigned char>& file) {
    PlainReader reader(file);
    jpeg_decompress_struct& cinfo = reader.cinfo;
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return rgb;
}

std::optional<ImageRecord> decode(const std::vector<unsigned char>& file) {
    MemoryFile memory{static_cast<std::int32_t>(file.size()), 0, file.data()};
    return decode_jpeg(memory);
}

struct EmbeddedPicture {
    const char* name;
    const assets::EmbeddedFile* file;
    int width, height, scans;
    bool progressive;
    unsigned restart_interval;
    int chroma_divisor;
};

const EmbeddedPicture kPictures[] = {
    {"picture", &assets::picture_jpg, 600, 768, 14, true, 0, 1},
    {"mask", &assets::picture_mask_jpg, 600, 768, 7, true, 0, 2},
    {"background", &assets::background_jpg, 1024, 768, 1, false, 128, 2},
};

TEST(EmbeddedPictures, HaveTheStatedForm) {
    for (const EmbeddedPicture& p : kPictures) {
        SCOPED_TRACE(p.name);
        const std::vector<unsigned char> file = bytes_of(*p.file);
        const JpegHeader header = read_header(file);
        EXPECT_EQ(header.width, p.width);
        EXPECT_EQ(header.height, p.height);
        EXPECT_EQ(header.components, 3);
        EXPECT_EQ(header.progressive, p.progressive);
        EXPECT_EQ(header.multiple_scans, p.scans > 1);
        EXPECT_EQ(count_scans(file), p.scans);
        EXPECT_EQ(header.restart_interval, p.restart_interval);
        EXPECT_EQ(header.luma_h, p.chroma_divisor * header.chroma_h);
        EXPECT_EQ(header.luma_v, p.chroma_divisor * header.chroma_v);
    }
}

TEST(DecodeJpeg, GivesTheFinishedImageInBlueGreenRedZeroOrder) {
    for (const EmbeddedPicture& p : kPictures) {
        SCOPED_TRACE(p.name);
        const std::vector<unsigned char> file = bytes_of(*p.file);
        MemoryFile memory{static_cast<std::int32_t>(file.size()), 0, file.data()};
        const std::optional<ImageRecord> image = decode_jpeg(memory);
        ASSERT_TRUE(image);
        EXPECT_EQ(memory.position, memory.size);
        ASSERT_EQ(image->width, p.width);
        ASSERT_EQ(image->height, p.height);
        ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(p.width) * p.height * 4);

        // Scan by scan, the last pass ends on what one plain pass gives.
        const std::vector<unsigned char> rgb = plain_rgb_decode(file);
        std::size_t mismatches = 0, opaque = 0;
        for (std::size_t k = 0; k < rgb.size() / 3; ++k) {
            const unsigned char* bgrx = &image->pixels[k * 4];
            mismatches += bgrx[0] != rgb[k * 3 + 2] || bgrx[1] != rgb[k * 3 + 1] || bgrx[2] != rgb[k * 3];
            opaque += bgrx[3] != 0;
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(opaque, 0u);
    }
}

// Decodes of damaged files end, report failure and read nothing beyond the
// data (each file lies in a heap block of exactly its size, under ASan).
TEST(DecodeJpeg, TruncatedFilesFailCleanly) {
    for (const EmbeddedPicture& p : kPictures) {
        const std::vector<unsigned char> whole = bytes_of(*p.file);
        for (std::size_t length : {std::size_t{0}, std::size_t{2}, std::size_t{300}, whole.size() / 5, whole.size() / 2,
                                   whole.size() - 300, whole.size() - 2}) {
            SCOPED_TRACE(std::string(p.name) + " cut to " + std::to_string(length));
            const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(length));
            MemoryFile memory{static_cast<std::int32_t>(cut.size()), 0, cut.data()};
            EXPECT_FALSE(decode_jpeg(memory));
            EXPECT_LE(memory.position, memory.size);
        }
    }
}

// Offset of the first marker of the given code, past its FF.
std::size_t marker(const std::vector<unsigned char>& file, unsigned char code) {
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code) return i + 1;
    return 0;
}

TEST(DecodeJpeg, MalformedHeadersFailCleanly) {
    struct Case {
        const char* name;
        const assets::EmbeddedFile* file;
        void (*damage)(std::vector<unsigned char>&);
    };
    const Case cases[] = {
        {"not a JPEG", &assets::picture_jpg, [](std::vector<unsigned char>& f) { f[0] = 'P'; }},
        {"zero width", &assets::background_jpg,
         [](std::vector<unsigned char>& f) { f[marker(f, 0xC0) + 6] = 0, f[marker(f, 0xC0) + 7] = 0; }},
        {"four components declared", &assets::picture_jpg,
         [](std::vector<unsigned char>& f) { f[marker(f, 0xC2) + 8] = 4; }},
        {"Huffman table overfull", &assets::background_jpg,
         [](std::vector<unsigned char>& f) {
             std::fill_n(f.begin() + static_cast<long>(marker(f, 0xC4) + 4), 16, 0xFF);
         }},
        {"segment longer than the file", &assets::picture_mask_jpg,
         [](std::vector<unsigned char>& f) { f[marker(f, 0xE0) + 1] = 0xFF, f[marker(f, 0xE0) + 2] = 0xFF; }},
        {"scan of a missing component", &assets::picture_jpg,
         [](std::vector<unsigned char>& f) { f[marker(f, 0xDA) + 4] = 9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> file = bytes_of(*c.file);
        c.damage(file);
        EXPECT_FALSE(decode(file));
    }
}

// Noise in the coded data only makes libjpeg warn; the decode must still end,
// with an image of the stated size when it reports one.
TEST(DecodeJpeg, DamagedScanDataEnds) {
    for (const EmbeddedPicture& p : kPictures) {
        SCOPED_TRACE(p.name);
        std::vector<unsigned char> file = bytes_of(*p.file);
        const std::size_t first_scan = marker(file, 0xDA);
        unsigned state = 12345;
        for (std::size_t i = first_scan + 40; i < file.size() - 2; i += 97) {
            state = state * 1103515245u + 12345u;
            file[i] = static_cast<unsigned char>(state >> 16);
        }
        const std::optional<ImageRecord> image = decode(file);
        if (image) {
            EXPECT_EQ(image->width, p.width);
            EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(p.width) * p.height * 4);
        }
    }
}

// A 64×48 colour gradient encoded by libjpeg: baseline, or progressive in
// five scans (DC at half precision, the AC band of each component, then the
// DC's last bit).
std::vector<unsigned char> encode_gradient(bool progressive) {
    constexpr int kWidth = 64, kHeight = 48;
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                                   static_cast<std::uint8_t>(255 - x * 2)});
    JpegLayout layout{90, true, {}, 0};
    if (progressive)
        layout.scans = {{3, {0, 1, 2}, 0, 0, 0, 1},
                        {1, {0}, 1, 63, 0, 0},
                        {1, {1}, 1, 63, 0, 0},
                        {1, {2}, 1, 63, 0, 0},
                        {3, {0, 1, 2}, 0, 0, 1, 0}};
    return encode_jpeg(rgb, kWidth, kHeight, layout);
}

// Offsets of every start-of-scan marker's FF.
std::vector<std::size_t> scan_starts(const std::vector<unsigned char>& file) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA) starts.push_back(i);
    return starts;
}

// The file up to the given offset, then its end-of-image marker.
std::vector<unsigned char> ended_at(const std::vector<unsigned char>& file, std::size_t offset) {
    std::vector<unsigned char> cut(file.begin(), file.begin() + static_cast<long>(offset));
    cut.insert(cut.end(), {0xFF, 0xD9});
    return cut;
}

// Files whose data stops short of what their headers promise, or that are
// damaged on the way: libjpeg fills the gaps in grey or leaves them blurred,
// with a warning at most. All are refused.
TEST(DecodeJpeg, DataEndingBeforeTheImageDoesIsRefused) {
    const std::vector<unsigned char> baseline = encode_gradient(false);
    const std::vector<unsigned char> progressive = encode_gradient(true);
    const std::vector<std::size_t> scans = scan_starts(progressive);
    ASSERT_EQ(scans.size(), 5u);
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        bool decodes;
    };
    std::vector<Case> cases = {
        {"whole baseline", baseline, true},
        {"whole progressive", progressive, true},
        {"baseline scan under a 4096x4096 header", baseline, false},
        {"progressive without its last scan", ended_at(progressive, scans.back()), false},
        {"progressive with only its DC scan", ended_at(progressive, scans[1]), false},
        {"progressive without a middle scan", progressive, false},
        {"progressive without its first scan", progressive, false},
        {"junk bytes before a marker", baseline, false},
    };
    const std::size_t frame = marker(baseline, 0xC0);
    cases[2].file[frame + 4] = 0x10, cases[2].file[frame + 5] = 0x00;
    cases[2].file[frame + 6] = 0x10, cases[2].file[frame + 7] = 0x00;
    cases[5].file.erase(cases[5].file.begin() + static_cast<long>(scans[2]),
                        cases[5].file.begin() + static_cast<long>(scans[3]));
    cases[6].file.erase(cases[6].file.begin() + static_cast<long>(scans[0]),
                        cases[6].file.begin() + static_cast<long>(scans[1]));
    cases[7].file.insert(cases[7].file.begin() + static_cast<long>(frame - 1), {0x12, 0x34, 0x56});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ImageRecord> image = decode(c.file);
        EXPECT_EQ(image.has_value(), c.decodes);
        if (image) {
            EXPECT_EQ(image->width, 64);
        }
    }
}

// A 16-bit big-endian value.
void put_u16(std::vector<unsigned char>& file, unsigned value) {
    file.push_back(static_cast<unsigned char>(value >> 8));
    file.push_back(static_cast<unsigned char>(value));
}

// Entropy-coded bits, most significant first, with the stuffed zero after
// every FF and the last byte padded with ones.
class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>& file) : file_(file) {}
    ~BitWriter() {
        while (count_ != 0) put(1, 1);
    }
    void put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            byte_ = static_cast<unsigned char>(byte_ << 1 | (value >> i & 1));
            if (++count_ == 8) {
                file_.push_back(byte_);
                if (byte_ == 0xFF) file_.push_back(0);
                byte_ = 0, count_ = 0;
            }
        }
    }

private:
    std::vector<unsigned char>& file_;
    unsigned char byte_ = 0;
    int count_ = 0;
};

// A grey progressive file, size×size, with one DC scan and then the same
// full-precision AC scan again and again: each AC scan is a few end-of-band
// runs over every block, so its bytes are few but its work grows with the
// image. The image is flat grey and complete after the second scan.
std::vector<unsigned char> repeated_scans_file(unsigned size, int scans) {
    std::vector<unsigned char> file = {0xFF, 0xD8};
    file.insert(file.end(), {0xFF, 0xDB, 0x00, 67, 0x00});  // all quantizers 1
    file.insert(file.end(), 64, 1);
    file.insert(file.end(), {0xFF, 0xC2, 0x00, 11, 8});  // progressive, 8 bits
    put_u16(file, size);
    put_u16(file, size);
    file.insert(file.end(), {1, 1, 0x11, 0});
    // DC table: difference category 0 only, code 0. AC table: end-of-band runs
    // 2^r (r = 0..14) with r extra bits, code r in 4 bits.
    file.insert(file.end(), {0xFF, 0xC4, 0x00, 20, 0x00, 1});
    file.insert(file.end(), 15, 0);
    file.push_back(0x00);
    file.insert(file.end(), {0xFF, 0xC4, 0x00, 34, 0x10, 0, 0, 0, 15});
    file.insert(file.end(), 12, 0);
    for (unsigned r = 0; r < 15; ++r) file.push_back(static_cast<unsigned char>(r << 4));

    const unsigned blocks = (size / 8) * (size / 8);
    file.insert(file.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 0, 0, 0x00});
    {
        BitWriter bits(file);
        for (unsigned b = 0; b < blocks; ++b) bits.put(0, 1);
    }
    for (int scan = 1; scan < scans; ++scan) {
        file.insert(file.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 1, 63, 0x00});
        BitWriter bits(file);
        for (unsigned left = blocks; left > 0;) {
            const unsigned run = std::min(left, 32767u);
            unsigned r = 0;
            while (run >> (r + 1)) ++r;
            bits.put(r, 4);
            bits.put(run - (1u << r), static_cast<int>(r));
            left -= run;
        }
    }
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

// Each scan costs a pass over every block however few its bytes: 2,000 scans
// over 4096×4096 pixels in 110 KB would hold the decoder for a minute, but it
// stops at the 101st, before any output.
TEST(DecodeJpeg, FilesWithMoreThanAHundredScansAreRefused) {
    struct Case {
        unsigned size;
        int scans;
        bool decodes;
    };
    for (const Case& c : {Case{16, 100, true}, Case{16, 101, false}, Case{4096, 2000, false}}) {
        SCOPED_TRACE(std::to_string(c.size) + " pixels, " + std::to_string(c.scans) + " scans");
        const std::vector<unsigned char> file = repeated_scans_file(c.size, c.scans);
        ASSERT_EQ(count_scans(file), c.scans);
        const std::optional<ImageRecord> image = decode(file);
        ASSERT_EQ(image.has_value(), c.decodes);
        if (image) {
            EXPECT_EQ(image->pixels[0], 128);
        }
    }
}

TEST(DecodeJpeg, DecodesAreIndependent) {
    const std::vector<unsigned char> broken(assets::picture_jpg.bytes, assets::picture_jpg.bytes + 5000);
    EXPECT_FALSE(decode(broken));
    const std::optional<ImageRecord> after = decode(bytes_of(assets::picture_mask_jpg));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, 600);
}

}  // namespace
