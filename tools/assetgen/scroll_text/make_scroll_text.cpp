// SPDX-License-Identifier: Zlib
// Turns scroll_text.txt into src/assets/scroll_text.bin: the scroller's 142
// line records of 70 bytes (count, scale as a little-endian float, glyph
// bytes, zeros).
//
//   make_scroll_text OUTPUT_DIR [--report]
//
// --report prints every record with its scale and its width on screen.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "assets/glyph_tables.h"
#include "glyph_characters.h"

namespace {

// The output has this many records whatever the length of the text: read_source pads the list to
// it and records_of walks exactly that far, so the file is 142 * 70 = 9940 bytes.
constexpr int kRecords = 142;
// One count byte, four scale bytes and up to 64 glyph bytes make 69, so the last byte of a record
// stays zero.
constexpr int kRecordBytes = 70;
constexpr int kMaxGlyphBytes = 64;
// Empty records before the text, so it rises into the window from below, and
// at least as many after it as the window holds, so it leaves before it starts
// over.
constexpr int kLeadIn = 12;
constexpr int kMinTrailing = 8;

constexpr float kHeadingScale = 1.17f;
// Justified lines are stretched or narrowed to this width, within these scales.
constexpr double kBlockWidth = 656.0;
constexpr double kNarrowest = 0.93;
constexpr double kWidest = 1.18;
// Lines start at x = 316; none may pass x = 1008.
constexpr double kMaxWidth = 692.0;
constexpr int kGapWidth = 16;

struct Line {
    std::vector<std::uint8_t> bytes;
    float scale = 1.0f;
    int source_line = 0;
};

bool fail(int source_line, const std::string& message) {
    std::fprintf(stderr, "scroll_text.txt:%d: %s\n", source_line, message.c_str());
    return false;
}

int glyph_width(const std::vector<std::uint8_t>& bytes) {
    int width = 0;
    for (std::uint8_t byte : bytes)
        if (byte != assets::kGapCode) width += assets::glyph_advances[byte];
    return width;
}

int gap_count(const std::vector<std::uint8_t>& bytes) {
    int gaps = 0;
    for (std::uint8_t byte : bytes) gaps += byte == assets::kGapCode;
    return gaps;
}

// Only glyphs grow with the scale; a gap stays 16 wide. Glyphs 500 wide with 5 gaps at 1.17 take
// 585 + 80 = 665.
double drawn_width(const Line& line) {
    return glyph_width(line.bytes) * static_cast<double>(line.scale) + kGapWidth * gap_count(line.bytes);
}

bool encode(const std::string& text, int source_line, std::vector<std::uint8_t>& bytes) {
    // Trailing spaces would count as gaps and upset the justified width; leading ones are kept.
    // For empty or all-space text the search gives npos, which plus 1 wraps to 0 and leaves an
    // empty string.
    std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
    for (char character : trimmed) {
        if (character == ' ') {
            bytes.push_back(assets::kGapCode);
            continue;
        }
        const int code = glyph_code_of(character);
        if (code < 0) return fail(source_line, std::string("no glyph draws '") + character + "'");
        bytes.push_back(static_cast<std::uint8_t>(code));
    }
    // records_of copies the bytes without a bound of its own, so this limit keeps them inside
    // their record.
    if (bytes.size() > kMaxGlyphBytes) return fail(source_line, "longer than 64 glyphs and gaps");
    return true;
}

// One line of the source: "# " comment, "= " heading, "~ " justified line,
// anything else a line at scale 1 (an empty one is an empty record).
bool parse(const std::string& text, int source_line, std::vector<Line>& lines) {
    // The mark needs its space: "#abc" is not a comment and goes on as text.
    if (text == "#" || text.rfind("# ", 0) == 0) return true;
    Line line;
    line.source_line = source_line;
    const std::string mark = text.substr(0, 2);
    const std::string body = mark == "= " || mark == "~ " ? text.substr(2) : text;
    if (!encode(body, source_line, line.bytes)) return false;
    if (mark == "= ") line.scale = kHeadingScale;
    if (mark == "~ ") {
        // Solves drawn_width for the scale that gives 656. With 5 gaps and glyphs 600 wide, (656 -
        // 80) / 600 = 0.96, which is accepted. With nothing after the mark the division by 0.0
        // gives infinity, which the range check turns down.
        const double scale =
            (kBlockWidth - kGapWidth * gap_count(line.bytes)) / static_cast<double>(glyph_width(line.bytes));
        if (scale < kNarrowest || scale > kWidest) {
            char message[96];
            std::snprintf(message, sizeof message, "would need scale %.3f to be justified; rewrap it", scale);
            return fail(source_line, message);
        }
        line.scale = static_cast<float>(scale);
    }
    // Has to follow the choice of scale, since a heading that fits at 1 may not fit at 1.17.
    if (drawn_width(line) > kMaxWidth) return fail(source_line, "too wide for the screen");
    lines.push_back(line);
    return true;
}

bool read_source(std::vector<Line>& lines) {
    std::ifstream source(VELTRANE_SCROLL_TEXT_SOURCE);
    if (!source) return fail(0, "cannot read " + std::string(VELTRANE_SCROLL_TEXT_SOURCE));
    lines.assign(kLeadIn, Line{});
    std::string text;
    for (int number = 1; std::getline(source, text); ++number)
        if (!parse(text, number, lines)) return false;
    // Checked before the resize, which would silently cut off surplus lines. 142 - 12 - 8 leaves
    // 122 for the text.
    if (lines.size() + kMinTrailing > kRecords)
        return fail(0, "the text takes " + std::to_string(lines.size() - kLeadIn) + " lines; at most " +
                           std::to_string(kRecords - kLeadIn - kMinTrailing) + " fit");
    // Added records are default lines, so they hold no glyphs but still carry scale 1.
    lines.resize(kRecords);
    return true;
}

std::vector<unsigned char> records_of(const std::vector<Line>& lines) {
    std::vector<unsigned char> records(kRecords * kRecordBytes, 0);
    for (int k = 0; k < kRecords; ++k) {
        unsigned char* record = &records[static_cast<std::size_t>(k * kRecordBytes)];
        record[0] = static_cast<unsigned char>(lines[k].bytes.size());
        const auto scale_bits = std::bit_cast<std::uint32_t>(lines[k].scale);
        // Shifting takes the lowest byte first on any host: 1.0f is 0x3F800000 and is stored as 00
        // 00 80 3F.
        for (int i = 0; i < 4; ++i) record[1 + i] = static_cast<unsigned char>(scale_bits >> (8 * i));
        for (std::size_t i = 0; i < lines[k].bytes.size(); ++i) record[5 + i] = lines[k].bytes[i];
    }
    return records;
}

void report(const std::vector<Line>& lines) {
    for (int k = 0; k < kRecords; ++k) {
        std::string text;
        for (std::uint8_t byte : lines[k].bytes) text += byte == assets::kGapCode ? ' ' : kGlyphCharacters[byte];
        std::printf("%3d  %2zu  %.4f  %5.1f  %s\n", k, lines[k].bytes.size(), static_cast<double>(lines[k].scale),
                    drawn_width(lines[k]), text.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--report")) {
        std::fprintf(stderr, "usage: make_scroll_text OUTPUT_DIR [--report]\n");
        return 2;
    }
    std::vector<Line> lines;
    // The output is opened only after the whole source has been accepted, so a bad line leaves an
    // existing file untouched.
    if (!read_source(lines)) return 1;
    if (argc == 3) report(lines);

    const std::vector<unsigned char> records = records_of(lines);
    const std::string path = std::string(argv[1]) + "/scroll_text.bin";
    std::ofstream output(path, std::ios::binary);
    output.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
    // Closing flushes what is still buffered, so the test below catches a failed flush as well as
    // a failed open or write.
    output.close();
    if (!output) {
        fail(0, "cannot write " + path);
        return 1;
    }
    return 0;
}
