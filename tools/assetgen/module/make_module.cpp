// SPDX-License-Identifier: Zlib
// Writes module.xm, the show's music, into the folder given as its argument.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "samples.h"
#include "song.h"

namespace {

// The shape the show's module has always had.
constexpr std::size_t kFileSize = 56528;
// Sum of all sample data. The crash is cut to whatever the others leave, so lengthening another
// sample shortens the crash, not the file.
constexpr std::size_t kSampleBytes = 36692;
// Goes into the header as the instrument count. make_instruments pads its list up to this but
// never trims it: 9 sounds, 3 free slots and 12 credit lines make 24, then 7 blanks follow.
constexpr int kInstruments = 31;
// An index into kOrders, not a pattern number: position 3 holds pattern 0. The credits text
// repeats this value, the speed and the bpm, so change them together.
constexpr int kRestartPosition = 3;
constexpr int kTempo = 3;
constexpr int kBpm = 135;
// Each entry is a pattern index, so compose_song must return at least 11 patterns for the 10 at
// the end. write_header copies the list into a 256-byte table, which bounds its length.
const std::vector<std::uint8_t> kOrders = {2, 1, 3, 0, 0, 3, 6, 7, 0, 0, 4, 4, 5, 5, 8, 10};

// 4 for the field itself, eight 16-bit fields and 256 order bytes: 4 + 16 + 256 = 276.
constexpr std::uint32_t kHeaderSize = 276;  // from its own field to the end of the order table
// The fields written take 241 bytes and the reserved tail fills the other 22.
constexpr std::uint32_t kInstrumentHeaderSize = 263;
constexpr std::uint32_t kEmptyInstrumentSize = 33;  // up to the sample header size field
// Three 32-bit fields, six single bytes and a 22-byte name: 12 + 6 + 22 = 40.
constexpr std::uint32_t kSampleHeaderSize = 40;
constexpr std::uint32_t kPatternHeaderSize = 9;

constexpr std::uint8_t kLoopForward = 1;

// Lengths of the one-shot drums, in samples at their own rate.
constexpr int kKickLength = 3600;
// At relative note 12 the rate is 16726 samples a second, so this lasts about 0.23 s.
constexpr int kSnareLength = 3800;
constexpr int kClosedHatLength = 1500;
constexpr int kOpenHatLength = 5000;

struct EnvelopePoint {
    std::uint16_t tick;
    std::uint16_t level;  // 0–64
};

struct Envelope {
    // At most 12 points, with ticks rising: write_instrument has 12 slots but stores the full
    // count.
    std::vector<EnvelopePoint> points;  // none: off
    // Index into points, counted from 0; -1 leaves the sustain flag clear.
    int sustain = -1;                   // point held until the note is released
};

struct AutoVibrato {
    std::uint8_t sweep = 0, depth = 0, rate = 0;
};

struct Instrument {
    std::string name;
    std::vector<std::int8_t> data;
    // True with empty data still writes a full header and a sample header of length zero; false
    // writes only the 33-byte short form.
    bool has_sample = true;
    bool looped = false;
    std::uint8_t volume = 64;
    std::uint8_t panning = 128;
    Tuning tuning{0, 0};
    Envelope envelope;
    AutoVibrato vibrato;
    // Amount taken off each tick after the note is released, so a larger value dies away sooner
    // and 0 never fades.
    std::uint16_t fadeout = 0;
};

class Writer {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    // The comma operator runs left to right, so the low byte goes first, as XM wants: 0x0104
    // becomes 04 01. u32 builds on the same order.
    void u16(std::uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    // Always writes exactly width bytes: longer text is cut, shorter text is padded with zeros.
    // The fixed offsets of the format rely on this.
    void text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    void append(const std::vector<std::uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

    std::vector<std::uint8_t> bytes;
};

// relative_note must equal the one the sample was made with, because the maker derives its time
// scale from it; otherwise C-4 plays the drum at the wrong speed and pitch.
Instrument one_shot(const std::string& name, std::vector<std::int8_t> data, int relative_note, std::uint8_t volume,
                    std::uint8_t panning) {
    Instrument instrument;
    instrument.name = name;
    instrument.data = std::move(data);
    instrument.volume = volume;
    instrument.panning = panning;
    instrument.tuning = {relative_note, 0};
    return instrument;
}

Instrument looped(const std::string& name, std::vector<std::int8_t> data, Tuning tuning, std::uint8_t volume,
                  std::uint8_t panning, Envelope envelope, std::uint16_t fadeout) {
    Instrument instrument;
    instrument.name = name;
    instrument.data = std::move(data);
    instrument.looped = true;
    instrument.volume = volume;
    instrument.panning = panning;
    instrument.tuning = tuning;
    instrument.envelope = std::move(envelope);
    instrument.fadeout = fadeout;
    return instrument;
}

Instrument empty_slot(const std::string& name, bool has_sample) {
    Instrument instrument;
    instrument.name = name;
    instrument.has_sample = has_sample;
    return instrument;
}

// The order here is the instrument numbering that the song's cells use, counted from 1, so
// inserting or moving an entry changes which sound every later number plays.
std::vector<Instrument> make_instruments() {
    std::vector<Instrument> set;
    // Holds for any wave with 64 samples to a cycle: the pluck directly, the lead as 4096 / 64,
    // and the pad's middle voice as 6144 / 96.
    const Tuning lead_tuning = tuning_for_cycle(64);
    const Tuning bass_tuning = tuning_for_cycle(256);

    set.push_back(one_shot("kick", make_kick(5, kKickLength), 5, 64, 128));
    set.push_back(one_shot("snare", make_snare(12, kSnareLength), 12, 60, 140));
    set.push_back(one_shot("closed hat", make_hat(24, kClosedHatLength, 0.012), 24, 56, 100));
    set.push_back(one_shot("open hat", make_hat(19, kOpenHatLength, 0.07), 19, 52, 156));
    // Pushed without data to hold its place in the numbering; the sample is made below, once the
    // size of all the others is known.
    set.push_back(one_shot("crash over kick", {}, 12, 60, 128));
    set.push_back(
        looped("bass", make_bass(256, 8), bass_tuning, 60, 128, {{{0, 64}, {5, 50}, {40, 40}, {120, 30}}, 3}, 0x0C00));
    // With no sustain point the level runs through the whole curve even while the key is held,
    // giving the plucked decay.
    set.push_back(looped("pluck", make_pluck(64, 16), lead_tuning, 56, 92,
                         {{{0, 64}, {4, 52}, {16, 38}, {48, 24}, {96, 16}}, -1}, 0));
    set.push_back(looped("pad", make_detuned_saws(6144, {95, 96, 97}, 10, 4.0), lead_tuning, 56, 164,
                         {{{0, 0}, {24, 64}, {80, 50}}, 2}, 0x0200));
    Instrument lead =
        looped("lead", make_lead(4096, 64), lead_tuning, 56, 148, {{{0, 64}, {4, 56}, {30, 48}}, 2}, 0x0600);
    lead.vibrato = {60, 3, 20};  // a slow sine that fades in on held notes
    set.push_back(lead);
    // Three slots whose samples were left empty.
    for (int slot = 0; slot < 3; ++slot) set.push_back(empty_slot("(free)", true));

    // The crash takes what the sample budget leaves.
    std::size_t used = 0;
    // The four drums take 13900 bytes and the four loops 13312, so used is 27212 and the crash
    // gets 9480, about 0.57 s.
    for (const Instrument& instrument : set) used += instrument.data.size();
    // Equality is refused too, since the crash would then have no samples at all.
    if (used >= kSampleBytes) {
        std::fprintf(stderr, "make_module: samples take %zu bytes, more than %zu\n", used, kSampleBytes);
        std::exit(1);
    }
    // kCrashKick counts from 1 like the cells do, hence the minus one. The 12 matches the relative
    // note given to that slot above.
    set[kCrashKick - 1].data = make_crash_kick(12, static_cast<int>(kSampleBytes - used));

    // Names of the unused slots carry the credits, as trackers' did.
    const char* credits[] = {"veltrane",
                             "",
                             "drums, bass, harmony",
                             "and lead, all made",
                             "from code: every",
                             "sample synthesized,",
                             "every note written",
                             "by a program.",
                             "",
                             "speed 3, 135 bpm,",
                             "four channels,",
                             "loops from order 3."};
    // Name fields are 22 bytes wide, so longer lines would be cut when written.
    for (const char* line : credits) set.push_back(empty_slot(line, false));
    while (set.size() < kInstruments) set.push_back(empty_slot("", false));
    return set;
}

// XM's packing: a lead byte says which fields follow, unless all five are
// there, when the plain five bytes are shorter.
std::vector<std::uint8_t> pack_cell(const Cell& c, bool unpacked) {
    // The plain form has no lead byte. A reader tells the two apart by the top bit of the first
    // byte, which works because note values stay below 0x80.
    if (unpacked) return {c.note, c.instrument, c.volume, c.effect, c.param};
    std::uint8_t flags = 0x80;
    // Holds the place of the lead byte, which is known only after the fields are gathered.
    std::vector<std::uint8_t> out{0};
    // Fields must follow in the order of their flag bits. Note 49 with instrument 1 gives 83 31
    // 01; an empty cell gives the single byte 80.
    if (c.note) flags |= 0x01, out.push_back(c.note);
    if (c.instrument) flags |= 0x02, out.push_back(c.instrument);
    if (c.volume) flags |= 0x04, out.push_back(c.volume);
    if (c.effect) flags |= 0x08, out.push_back(c.effect);
    if (c.param) flags |= 0x10, out.push_back(c.param);
    if (flags == 0x9F) return {c.note, c.instrument, c.volume, c.effect, c.param};
    out[0] = flags;
    return out;
}

// Cells written in full although packing would save a byte or two; chosen
// so the file comes out at exactly its size.
using UnpackedCells = std::vector<std::vector<std::array<bool, kChannels>>>;

// Goes row by row with the channels inside, the order a player reads. full needs one entry for
// each row of the pattern.
std::vector<std::uint8_t> pack_pattern(const Pattern& pattern, const std::vector<std::array<bool, kChannels>>& full) {
    std::vector<std::uint8_t> data;
    for (std::size_t row = 0; row < pattern.rows.size(); ++row)
        for (int channel = 0; channel < kChannels; ++channel) {
            const auto packed = pack_cell(pattern.rows[row][static_cast<std::size_t>(channel)],
                                          full[row][static_cast<std::size_t>(channel)]);
            data.insert(data.end(), packed.begin(), packed.end());
        }
    return data;
}

// Must agree byte for byte with what write_instrument emits; the spare bytes are worked out from
// it, and a mismatch makes main refuse the result.
std::size_t instruments_size(const std::vector<Instrument>& instruments) {
    std::size_t size = 0;
    for (const Instrument& instrument : instruments)
        size += instrument.has_sample ? kInstrumentHeaderSize + kSampleHeaderSize + instrument.data.size()
                                      : kEmptyInstrumentSize;
    return size;
}

// Spends the bytes the file has to spare on writing note cells in full, a
// byte or two each, spread over the song's patterns from the end backwards.
UnpackedCells choose_unpacked_cells(const std::vector<Pattern>& patterns, std::size_t spare) {
    UnpackedCells full(patterns.size());
    // resize value-initialises the new arrays, so every cell starts as packed.
    for (std::size_t p = 0; p < patterns.size(); ++p) full[p].resize(patterns[p].rows.size());
    for (std::size_t p = patterns.size(); p-- > 0 && spare > 0;)
        for (std::size_t row = 0; row < patterns[p].rows.size() && spare > 0; ++row)
            for (int channel = 0; channel < kChannels && spare > 0; ++channel) {
                const Cell& c = patterns[p].rows[row][static_cast<std::size_t>(channel)];
                if (c.note == 0) continue;
                // A note with an instrument packs to 3 bytes, so writing it in full costs 2;
                // adding a volume leaves a cost of 1. Packed cells never exceed 5 bytes, so the
                // subtraction cannot wrap.
                const std::size_t gain = 5 - pack_cell(c, false).size();
                // A cell that costs more than is left is passed over, so a cheaper one later can
                // still use up the rest exactly.
                if (gain == 0 || gain > spare) continue;
                full[p][row][static_cast<std::size_t>(channel)] = true;
                spare -= gain;
            }
    if (spare > 0) {
        std::fprintf(stderr, "make_module: %zu bytes could not be placed\n", spare);
        std::exit(1);
    }
    return full;
}

void write_header(Writer& out, int pattern_count) {
    out.text("Extended Module: ", 17);
    out.zeros(20);  // no module name
    out.u8(0x1A);
    out.text("Veltrane assetgen", 20);
    out.u16(0x0104);
    // The size is counted from this field, so the 60 bytes written before it are not part of it;
    // make_module adds them separately.
    out.u32(kHeaderSize);
    out.u16(static_cast<std::uint16_t>(kOrders.size()));
    out.u16(kRestartPosition);
    out.u16(kChannels);
    out.u16(static_cast<std::uint16_t>(pattern_count));
    out.u16(kInstruments);
    // Pitch then moves in equal steps per semitone, which is what the relative notes and finetunes
    // assume.
    out.u16(1);  // linear frequency table
    out.u16(kTempo);
    out.u16(kBpm);
    std::array<std::uint8_t, 256> orders{};
    std::copy(kOrders.begin(), kOrders.end(), orders.begin());
    for (std::uint8_t order : orders) out.u8(order);
}

void write_instrument(Writer& out, const Instrument& instrument) {
    if (!instrument.has_sample) {
        out.u32(kEmptyInstrumentSize);
        out.text(instrument.name, 22);
        out.u8(0);
        // Zero samples: no sample header or data follows, and the next instrument starts right
        // after this short header.
        out.u16(0);
        out.u32(kSampleHeaderSize);
        return;
    }
    // Marks where the header begins, so the reserved tail can be sized from what was really
    // written.
    const std::size_t start = out.bytes.size();
    out.u32(kInstrumentHeaderSize);
    out.text(instrument.name, 22);
    out.u8(0);
    out.u16(1);
    out.u32(kSampleHeaderSize);
    out.zeros(96);  // every key plays the one sample
    const Envelope& envelope = instrument.envelope;
    for (std::size_t i = 0; i < 12; ++i) {
        const EnvelopePoint point = i < envelope.points.size() ? envelope.points[i] : EnvelopePoint{0, 0};
        out.u16(point.tick);
        out.u16(point.level);
    }
    out.zeros(48);  // no panning envelope
    out.u8(static_cast<std::uint8_t>(envelope.points.size()));
    out.u8(0);
    // The -1 for no sustain becomes 0 instead of wrapping to 255; the type byte below says whether
    // the index counts.
    out.u8(static_cast<std::uint8_t>(std::max(envelope.sustain, 0)));
    out.u8(0), out.u8(0);  // no volume loop
    out.u8(0), out.u8(0), out.u8(0);
    // Bit 0 turns the envelope on and bit 1 the sustain: the bass gets 3, the pluck 1 and the
    // drums 0.
    std::uint8_t type = envelope.points.empty() ? 0 : 1;
    if (envelope.sustain >= 0) type |= 2;
    out.u8(type);
    out.u8(0);
    out.u8(0);  // sine vibrato
    out.u8(instrument.vibrato.sweep);
    out.u8(instrument.vibrato.depth);
    out.u8(instrument.vibrato.rate);
    out.u16(instrument.fadeout);
    out.zeros(kInstrumentHeaderSize - (out.bytes.size() - start));  // reserved

    const auto length = static_cast<std::uint32_t>(instrument.data.size());
    out.u32(length);
    out.u32(0);                               // loop start
    out.u32(instrument.looped ? length : 0);  // loop length: the whole sample
    out.u8(instrument.volume);
    // Signed values are stored as two's complement bytes, so -3 becomes FD.
    out.u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(instrument.tuning.finetune)));
    out.u8(instrument.looped && length > 0 ? kLoopForward : 0);
    out.u8(instrument.panning);
    out.u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(instrument.tuning.relative_note)));
    out.u8(0);
    out.text(instrument.name, 22);
    out.append(delta_encode(instrument.data));
}

std::vector<std::uint8_t> make_module() {
    const std::vector<Pattern> patterns = compose_song();
    const std::vector<Instrument> instruments = make_instruments();

    std::size_t natural = 60 + kHeaderSize + instruments_size(instruments);
    for (const Pattern& pattern : patterns) {
        const std::vector<std::array<bool, kChannels>> packed(pattern.rows.size());
        natural += kPatternHeaderSize + pack_pattern(pattern, packed).size();
    }
    // Must come before the subtractions below, which are unsigned and would wrap to a huge spare
    // count.
    if (natural > kFileSize) {
        std::fprintf(stderr, "make_module: the song takes %zu bytes, more than %zu\n", natural, kFileSize);
        std::exit(1);
    }
    std::fprintf(stderr, "make_module: %zu bytes packed, %zu spent on full cells\n", natural, kFileSize - natural);
    const UnpackedCells full = choose_unpacked_cells(patterns, kFileSize - natural);

    Writer out;
    write_header(out, static_cast<int>(patterns.size()));
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        // Uses the flags chosen above, so the bytes added here are the ones already counted as
        // spent.
        const std::vector<std::uint8_t> data = pack_pattern(patterns[p], full[p]);
        out.u32(kPatternHeaderSize);
        out.u8(0);  // packing type
        out.u16(static_cast<std::uint16_t>(patterns[p].rows.size()));
        out.u16(static_cast<std::uint16_t>(data.size()));
        out.append(data);
    }
    for (const Instrument& instrument : instruments) write_instrument(out, instrument);
    return out.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_module OUTPUT_FOLDER\n");
        return 2;
    }
    const std::vector<std::uint8_t> module = make_module();
    // Checked before the file is opened, so a wrong size leaves an existing module.xm untouched.
    if (module.size() != kFileSize) {
        std::fprintf(stderr, "make_module: made %zu bytes, not %zu\n", module.size(), kFileSize);
        return 1;
    }
    const std::filesystem::path path = std::filesystem::path(argv[1]) / "module.xm";
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    if (!file.good()) {
        std::fprintf(stderr, "make_module: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
