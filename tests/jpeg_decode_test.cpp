#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "assets/assets.h"
#include "images/jpeg_decode.h"

namespace {

std::vector<unsigned char> bytes_of(const assets::EmbeddedFile& file) {
    return {file.bytes, file.bytes + file.size};
}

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
    return JpegHeader{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), cinfo.num_components,
                      cinfo.progressive_mode == TRUE, jpeg_has_multiple_scans(&cinfo) == TRUE, cinfo.restart_interval,
                      cinfo.comp_info[0].h_samp_factor, cinfo.comp_info[0].v_samp_factor,
                      cinfo.comp_info[1].h_samp_factor, cinfo.comp_info[1].v_samp_factor};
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
        for (std::size_t length : {std::size_t{0}, std::size_t{2}, std::size_t{300}, whole.size() / 5,
                                   whole.size() / 2, whole.size() - 300, whole.size() - 2}) {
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
         [](std::vector<unsigned char>& f) { std::fill_n(f.begin() + static_cast<long>(marker(f, 0xC4) + 4), 16, 0xFF); }},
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

TEST(DecodeJpeg, DecodesAreIndependent) {
    const std::vector<unsigned char> broken(assets::picture_jpg.bytes, assets::picture_jpg.bytes + 5000);
    EXPECT_FALSE(decode(broken));
    const std::optional<ImageRecord> after = decode(bytes_of(assets::picture_mask_jpg));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, 600);
}

}  // namespace
