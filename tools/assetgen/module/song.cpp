// SPDX-License-Identifier: Zlib
#include "song.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Speed 3 at 135 BPM: a row is a 32nd note, a step (16th) two rows, a bar 32.
constexpr int kRowsPerStep = 2;
constexpr int kStepsPerBar = 16;
constexpr int kRowsPerBar = kRowsPerStep * kStepsPerBar;

enum Channel { kDrums, kBassLine, kHarmony, kMelody };

constexpr std::uint8_t kArpeggio = 0x0;
constexpr std::uint8_t kTonePortamento = 0x3;
constexpr std::uint8_t kVibrato = 0x4;
constexpr std::uint8_t kSetPanning = 0x8;
constexpr std::uint8_t kExtended = 0xE;
constexpr std::uint8_t kRetrigEveryTick = 0x91;  // E91: a roll, three hits a row
constexpr std::uint8_t kMinor = 0x37;            // arpeggio: root, +3, +7
constexpr std::uint8_t kMajor = 0x47;            // arpeggio: root, +4, +7

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "make_module: %s\n", why.c_str());
    std::exit(1);
}

// "C-4", "G#5": pattern notes, C-0 = 1.
std::uint8_t note(const std::string& name) {
    static const std::string kLetters = "C-C#D-D#E-F-F#G-G#A-A#B-";
    const auto index = kLetters.find(name.substr(0, 2));
    if (name.size() != 3 || index == std::string::npos || index % 2 != 0 || name[2] < '0' || name[2] > '7')
        fail("bad note " + name);
    return static_cast<std::uint8_t>(12 * (name[2] - '0') + index / 2 + 1);
}

std::uint8_t volume(int level) { return static_cast<std::uint8_t>(0x10 + std::clamp(level, 0, 64)); }

Pattern blank(int bars) {
    Pattern pattern;
    pattern.rows.resize(static_cast<std::size_t>(bars * kRowsPerBar));
    return pattern;
}

Cell& cell(Pattern& pattern, int row, int channel) {
    return pattern.rows.at(static_cast<std::size_t>(row))[static_cast<std::size_t>(channel)];
}

struct Chord {
    const char* root;
    std::uint8_t arpeggio;
};

// ---- drums: one character a step ----
//   K kick, k soft kick, C crash over a kick, S snare, s ghost snare,
//   r snare roll, 1–4 snare tuned as toms, h hat, H accented hat, o open hat.
void drums(Pattern& pattern, int bar, const char* steps, int ramp_from = -1, int ramp_to = -1) {
    if (std::string(steps).size() != kStepsPerBar) fail(std::string("drum bar ") + steps);
    for (int step = 0; step < kStepsPerBar; ++step) {
        Cell hit;
        hit.note = note("C-4");
        switch (steps[step]) {
        case 'K': hit.instrument = kKick, hit.volume = volume(64); break;
        case 'k': hit.instrument = kKick, hit.volume = volume(44); break;
        case 'C': hit.instrument = kCrashKick, hit.volume = volume(58); break;
        case 'S': hit.instrument = kSnare, hit.volume = volume(58); break;
        case 's': hit.instrument = kSnare, hit.volume = volume(26); break;
        case 'r':
            hit.instrument = kSnare, hit.volume = volume(50);
            hit.effect = kExtended, hit.param = kRetrigEveryTick;
            break;
        case '1': hit.instrument = kSnare, hit.volume = volume(56), hit.note = note("G-4"); break;
        case '2': hit.instrument = kSnare, hit.volume = volume(56), hit.note = note("D-4"); break;
        case '3': hit.instrument = kSnare, hit.volume = volume(56), hit.note = note("A-3"); break;
        case '4': hit.instrument = kSnare, hit.volume = volume(58), hit.note = note("E-3"); break;
        case 'h': hit.instrument = kClosedHat, hit.volume = volume(24); break;
        case 'H': hit.instrument = kClosedHat, hit.volume = volume(36); break;
        case 'o': hit.instrument = kOpenHat, hit.volume = volume(30); break;
        case '.': continue;
        default: fail(std::string("drum step ") + steps[step]);
        }
        // Hats swing from side to side, one step left, the next right.
        if (hit.instrument == kClosedHat || hit.instrument == kOpenHat)
            hit.effect = kSetPanning, hit.param = step % 4 < 2 ? 0x50 : 0xB0;
        // A ramp sets every hit's level, for crescendos.
        if (ramp_from >= 0) hit.volume = volume(ramp_from + (ramp_to - ramp_from) * step / (kStepsPerBar - 1));
        cell(pattern, bar * kRowsPerBar + step * kRowsPerStep, kDrums) = hit;
    }
}

// ---- bass: one character a step over the bar's roots ----
//   R root, O octave above, F fifth above, '.' let ring.
void bass(Pattern& pattern, int bar, const std::vector<const char*>& roots, const char* steps) {
    if (std::string(steps).size() != kStepsPerBar) fail(std::string("bass bar ") + steps);
    const int steps_per_root = kStepsPerBar / static_cast<int>(roots.size());
    for (int step = 0; step < kStepsPerBar; ++step) {
        const std::uint8_t root = note(roots[static_cast<std::size_t>(step / steps_per_root)]);
        Cell played;
        played.instrument = kBass;
        switch (steps[step]) {
        case 'R': played.note = root, played.volume = volume(54); break;
        case 'O': played.note = root + 12, played.volume = volume(42); break;
        case 'F': played.note = root + 7, played.volume = volume(46); break;
        case '.': continue;
        default: fail(std::string("bass step ") + steps[step]);
        }
        cell(pattern, bar * kRowsPerBar + step * kRowsPerStep, kBassLine) = played;
    }
}

// Chords duck on every beat and swell back, as if pushed by the kick.
int pumped(int level, int row) {
    static constexpr int kCurve[8] = {50, 62, 74, 84, 92, 100, 100, 100};
    return level * kCurve[row % 8] / 100;
}

// ---- chip chords: an arpeggio on every row, struck again on 'x' ----
//   x strike, '.' keep arpeggiating. The level moves from the first value
//   to the second over the bar, and pumps with the beat.
void arpeggios(Pattern& pattern, int bar, const std::vector<Chord>& chords, const char* steps, int level_from,
               int level_to) {
    if (std::string(steps).size() != kStepsPerBar) fail(std::string("arpeggio bar ") + steps);
    const int steps_per_chord = kStepsPerBar / static_cast<int>(chords.size());
    for (int step = 0; step < kStepsPerBar; ++step) {
        const Chord& chord = chords[static_cast<std::size_t>(step / steps_per_chord)];
        const bool strike = steps[step] == 'x' || step % steps_per_chord == 0;
        const int level = (level_from + (level_to - level_from) * step / (kStepsPerBar - 1)) * 4 / 3;
        for (int r = 0; r < kRowsPerStep; ++r) {
            const int row = bar * kRowsPerBar + step * kRowsPerStep + r;
            Cell& target = cell(pattern, row, kHarmony);
            target.effect = kArpeggio;
            target.param = chord.arpeggio;
            target.volume = volume(pumped(level, row));
            if (r == 0 && strike) {
                target.note = note(chord.root);
                target.instrument = kPluck;
            }
        }
    }
}

// Sets the level of every row in [first, last) of a channel that is not a
// release, e.g. to fade a pad in.
template <typename Level>
void shape_levels(Pattern& pattern, int channel, int first, int last, Level level_of_row) {
    for (int row = first; row < last; ++row) {
        Cell& target = cell(pattern, row, channel);
        if (target.note != kKeyOff) target.volume = volume(level_of_row(row));
    }
}

// ---- melodies: "A-4:6 C-5:6 ---:4 ~G-5:8", lengths in rows ----
//   '---' rests (the note before is released), a leading '~' slides into
//   the note, '@40' after the length sets its level. Notes of 6 rows or
//   more get a vibrato once they have sounded for a while.
struct Voice {
    int channel;
    std::uint8_t instrument;
    int level;
    bool vibrato;
};

void melody(Pattern& pattern, const Voice& voice, const std::string& text, int start_row = 0) {
    std::istringstream tokens(text);
    std::string token;
    int row = start_row;
    while (tokens >> token) {
        if (token == "|") continue;  // bar lines, for the reader
        const auto colon = token.find(':');
        if (colon == std::string::npos) fail("melody token " + token);
        std::string pitch = token.substr(0, colon);
        const std::string rest = token.substr(colon + 1);
        const auto at = rest.find('@');
        const int length = std::atoi(rest.substr(0, at).c_str());
        const int level = at == std::string::npos ? voice.level : std::atoi(rest.substr(at + 1).c_str());
        if (length <= 0) fail("melody length " + token);
        Cell& first = cell(pattern, row, voice.channel);
        if (pitch == "---") {
            first.note = kKeyOff;
        } else {
            const bool slide = pitch[0] == '~';
            if (slide) pitch = pitch.substr(1);
            first.note = note(pitch);
            first.instrument = voice.instrument;
            first.volume = volume(level);
            if (slide) first.effect = kTonePortamento, first.param = 0x30;
            // Held notes swell a little and start to waver.
            if (voice.vibrato && length >= 6)
                for (int r = 3; r < length; ++r) {
                    Cell& held = cell(pattern, row + r, voice.channel);
                    held.effect = kVibrato;
                    held.param = 0x44;
                    held.volume = volume(level - 6 + 10 * (r - 3) / std::max(length - 4, 1));
                }
        }
        row += length;
    }
    if (row > static_cast<int>(pattern.rows.size())) fail("melody runs past its pattern: " + text);
}

// Where the lead rests, its last notes come back quieter and quieter, like
// a delay with feedback.
void echo_into_rests(Pattern& pattern, int delay_rows) {
    const int rows = static_cast<int>(pattern.rows.size());
    bool resting = false;
    for (int row = 0; row < rows; ++row) {
        Cell& here = cell(pattern, row, kMelody);
        if (here.note == kKeyOff) {
            resting = true;
            continue;
        }
        if (!here.empty()) {
            resting = false;
            continue;
        }
        if (!resting || row < delay_rows) continue;
        const Cell& source = cell(pattern, row - delay_rows, kMelody);
        if (source.note == 0 || source.note == kKeyOff) continue;
        const int level = (source.volume - 0x10) * 45 / 100;
        if (level < 6) continue;
        here.note = source.note;
        here.instrument = source.instrument;
        here.volume = volume(level);
    }
}

// The lead's notes again, later and quieter, on the harmony channel.
void echo(Pattern& pattern, int delay_rows, int level) {
    for (int row = static_cast<int>(pattern.rows.size()) - 1 - delay_rows; row >= 0; --row) {
        const Cell& source = cell(pattern, row, kMelody);
        if (source.note == 0) continue;
        Cell& target = cell(pattern, row + delay_rows, kHarmony);
        target.note = source.note;
        if (source.note != kKeyOff) {
            target.instrument = source.instrument;
            target.volume = volume(level);
        }
    }
}

// The bass ducks with the beat like the chords, keeping its accents.
void pump_bass(Pattern& pattern, int first_bar, int bars) {
    int level = 54;
    for (int row = first_bar * kRowsPerBar; row < (first_bar + bars) * kRowsPerBar; ++row) {
        Cell& target = cell(pattern, row, kBassLine);
        if (target.note != 0) level = target.volume - 0x10;
        target.volume = volume(pumped(level, row));
    }
}

const Voice kLeadVoice{kMelody, kLead, 48, true};
const Voice kPadLow{kMelody, kPad, 34, false};
const Voice kPadHigh{kHarmony, kPad, 34, false};

const Chord kAm{"A-4", kMinor}, kF{"F-4", kMajor}, kC{"C-5", kMajor}, kG{"G-4", kMajor}, kE{"E-4", kMajor},
    kDm{"D-5", kMinor}, kEm{"E-4", kMinor};

// Intro: pad chords over a held bass; hats creep in.
Pattern intro() {
    Pattern p = blank(4);
    drums(p, 0, "C.......k.......");
    drums(p, 1, "k.......k.....k.");
    drums(p, 2, "..h...h...h...h.", 10, 22);
    drums(p, 3, "..h...h.h.h.hhhh", 20, 40);
    bass(p, 0, {"A-2"}, "R...............");
    bass(p, 1, {"A-2"}, "R.......O.......");
    bass(p, 2, {"F-2"}, "R...............");
    bass(p, 3, {"G-2"}, "R.......O.......");
    melody(p, kPadHigh, "C-5:32 E-5:32 C-5:32 D-5:32");
    melody(p, kPadLow, "A-4:32 A-4:32 A-4:32 B-4:32");
    // The pads fade in over the first two bars, then breathe with the beat;
    // a slow vibrato keeps them moving.
    for (int channel : {kHarmony, kMelody}) {
        for (int row = 0; row < 4 * kRowsPerBar; ++row) {
            Cell& held = cell(p, row, channel);
            held.effect = kVibrato;
            held.param = 0x21;
        }
        shape_levels(p, channel, 0, 2 * kRowsPerBar, [](int row) { return 8 + 26 * row / (2 * kRowsPerBar); });
        shape_levels(p, channel, 2 * kRowsPerBar, 4 * kRowsPerBar, [](int row) { return pumped(36, row); });
    }
    return p;
}

// Second intro: four to the floor, chords start, the hook is hinted.
Pattern intro_groove() {
    Pattern p = blank(4);
    for (int bar = 0; bar < 3; ++bar) drums(p, bar, "KhhhKhhhKhhhKhhh");
    drums(p, 3, "KhhhKhhhKhhhS.SS");
    const char* roots[] = {"A-2", "F-2", "C-3", "G-2"};
    const Chord chords[] = {kAm, kF, kC, kG};
    for (int bar = 0; bar < 4; ++bar) {
        bass(p, bar, {roots[bar]}, "..RO..RO..RO..RO");
        arpeggios(p, bar, {chords[bar]}, "x...x...x...x...", 22 + 4 * bar, 26 + 4 * bar);
    }
    melody(p, kLeadVoice,
           "A-4:6@36 C-5:6@36 E-5:4@36 ---:16 | ---:32 |"
           " G-4:6@40 C-5:6@40 E-5:4@40 ---:16 | D-5:6@44 B-4:6@44 G-4:4@44 G#4:4@44 B-4:4@44 E-5:8@44");
    pump_bass(p, 0, 4);
    echo_into_rests(p, 6);
    return p;
}

// The main theme: a 3-3-2 hook over Am F C G/E.
Pattern theme() {
    Pattern p = blank(4);
    drums(p, 0, "ChhHShhsKhhKShhH");
    drums(p, 1, "KhhHShhsKhhKShhH");
    drums(p, 2, "KhhHShhsKhhKShhH");
    drums(p, 3, "KhhHShhsKhhKSsSS");
    bass(p, 0, {"A-2"}, "R.O.R.O.R.O.R.OR");
    bass(p, 1, {"F-2"}, "R.O.R.O.R.O.R.OR");
    bass(p, 2, {"C-3"}, "R.O.R.O.R.O.R.OR");
    bass(p, 3, {"G-2", "E-2"}, "R.O.R.O.R.O.R.OF");
    arpeggios(p, 0, {kAm}, "x..x..x.x..x..x.", 34, 30);
    arpeggios(p, 1, {kF}, "x..x..x.x..x..x.", 34, 30);
    arpeggios(p, 2, {kC}, "x..x..x.x..x..x.", 34, 30);
    arpeggios(p, 3, {kG, kE}, "x..x..x.x..x..x.", 34, 30);
    melody(p, kLeadVoice,
           "A-4:6@52 C-5:6 E-5:4 D-5:4 C-5:4 E-5:8 |"
           " F-5:6@52 E-5:6 C-5:4 A-4:12 G-4:4 |"
           " G-4:6@52 C-5:6 E-5:4 G-5:4 F-5:4 E-5:8 |"
           " D-5:6@52 B-4:6 G-4:4 G#4:4 B-4:4 E-5:8");
    pump_bass(p, 0, 4);
    return p;
}

// Two bars into the theme: Dm, then E with a snare roll.
Pattern fill() {
    Pattern p = blank(2);
    drums(p, 0, "K.h.S.h.K.K.S.h.");
    drums(p, 1, "S.S.S.S.SSSSrrrr", 30, 64);
    bass(p, 0, {"D-2"}, "R.R.O.R.R.R.O.R.");
    bass(p, 1, {"E-2"}, "R.R.O.R.RORORORO");
    arpeggios(p, 0, {kDm}, "x.x.x.x.x.x.x.x.", 30, 34);
    arpeggios(p, 1, {kE}, "x.x.x.x.x.x.x.x.", 34, 44);
    melody(p, kLeadVoice, "F-5:12 E-5:4 D-5:8 F-5:8 | E-5:32");
    pump_bass(p, 0, 2);
    return p;
}

// The same two bars with tom-like snares: kept in the module, not played.
Pattern spare_fill() {
    Pattern p = blank(2);
    drums(p, 0, "K.h.S.h.K.K.S.h.");
    drums(p, 1, "1.1.2.2.3.3.4444");
    bass(p, 0, {"D-2"}, "R.R.O.R.R.R.O.R.");
    bass(p, 1, {"E-2"}, "R.R.O.R.RORORORO");
    arpeggios(p, 0, {kDm}, "x.x.x.x.x.x.x.x.", 30, 34);
    arpeggios(p, 1, {kE}, "x.x.x.x.x.x.x.x.", 34, 44);
    melody(p, kLeadVoice, "D-5:12 C-5:4 A-4:8 D-5:8 | B-4:32");
    pump_bass(p, 0, 2);
    return p;
}

// Second theme, first half: the lead climbs over F G Am.
Pattern lift() {
    Pattern p = blank(4);
    drums(p, 0, "ChhHShhKKhhHShho");
    drums(p, 1, "KhhHShhKKhhHShho");
    drums(p, 2, "KhhHShhKKhhHShho");
    drums(p, 3, "KhhHShhKKhhHSsSs");
    const char* roots[] = {"F-2", "G-2", "A-2", "A-2"};
    const Chord chords[] = {kF, kG, kAm, kAm};
    for (int bar = 0; bar < 4; ++bar) {
        bass(p, bar, {roots[bar]}, "RRORRRORRRORRROR");
        arpeggios(p, bar, {chords[bar]}, "x.xxx.xxx.xxx.xx", 30, 26);
    }
    melody(p, kLeadVoice,
           "A-5:12@50 G-5:4 F-5:8 C-5:8 | B-5:12@50 A-5:4 G-5:8 D-5:8 |"
           " C-6:12@52 B-5:4 A-5:8 E-5:8 | A-5:24@50 G-5:4 E-5:4");
    pump_bass(p, 0, 4);
    return p;
}

// Second theme, second half: F G, then E held under a snare roll.
Pattern lift_answer() {
    Pattern p = blank(4);
    drums(p, 0, "KhhHShhKKhhHShho");
    drums(p, 1, "KhhHShhKKhhHShho");
    drums(p, 2, "KhhHShhKKhhHShho");
    drums(p, 3, "S.S.SSSSrrrrrrrr", 36, 64);
    const char* roots[] = {"F-2", "G-2", "E-2", "E-2"};
    const Chord chords[] = {kF, kG, kE, kE};
    for (int bar = 0; bar < 4; ++bar) {
        bass(p, bar, {roots[bar]}, bar < 3 ? "RRORRRORRRORRROR" : "RORORORORORORORO");
        arpeggios(p, bar, {chords[bar]}, "x.xxx.xxx.xxx.xx", 30, 26 + 6 * (bar / 3));
    }
    melody(p, kLeadVoice,
           "C-6:12@50 A-5:4 F-5:8 A-5:8 | D-6:12@52 B-5:4 G-5:8 B-5:8 |"
           " G#5:12@52 B-5:4 E-6:16 | ~E-5:24@50 ---:8");
    pump_bass(p, 0, 4);
    echo_into_rests(p, 6);
    return p;
}

// Breakdown: half-time drums, long bass notes, the lead answered by its echo.
Pattern breakdown() {
    Pattern p = blank(4);
    drums(p, 0, "K.h...h.S.h...h.");
    drums(p, 1, "K.h...hkS.h...h.");
    drums(p, 2, "K.h...h.S.h...h.");
    drums(p, 3, "K.h...h.S.h.s.ss");
    bass(p, 0, {"D-2"}, "R.......O.......");
    bass(p, 1, {"A-2"}, "R.......O.......");
    bass(p, 2, {"D-2"}, "R.......O.....F.");
    bass(p, 3, {"E-2"}, "R.......O.O.O.O.");
    melody(p, kLeadVoice,
           "D-5:8@46 F-5:8 A-5:16 | G-5:8 E-5:8 C-5:16 |"
           " D-5:8 F-5:8 A-5:8 C-6:8 | B-5:16 G#5:12 ---:4");
    echo(p, 6, 18);
    pump_bass(p, 0, 4);
    echo_into_rests(p, 6);
    return p;
}

// Climax: busy drums and the lead running in sixteenths.
Pattern climax() {
    Pattern p = blank(4);
    drums(p, 0, "ChhHShhHKhKHShhH");
    drums(p, 1, "KhhHShhHKhKHShhH");
    drums(p, 2, "KhhHShhHKhKHShhH");
    drums(p, 3, "KhhHShhHKhKHSSrr");
    bass(p, 0, {"A-2"}, "RORORORORORORORO");
    bass(p, 1, {"F-2"}, "RORORORORORORORO");
    bass(p, 2, {"C-3"}, "RORORORORORORORO");
    bass(p, 3, {"G-2", "E-2"}, "RORORORORORORORO");
    arpeggios(p, 0, {kAm}, "x.x.x.x.x.x.x.x.", 30, 30);
    arpeggios(p, 1, {kF}, "x.x.x.x.x.x.x.x.", 30, 30);
    arpeggios(p, 2, {kC}, "x.x.x.x.x.x.x.x.", 30, 30);
    arpeggios(p, 3, {kG, kE}, "x.x.x.x.x.x.x.x.", 30, 34);
    const char* runs[] = {
        "A-5 E-5 C-5 E-5 A-5 E-5 C-6 B-5 A-5 E-5 C-5 E-5 G-5 E-5 D-5 E-5",
        "F-5 C-5 A-4 C-5 F-5 C-5 A-5 G-5 F-5 C-5 A-4 C-5 E-5 C-5 D-5 C-5",
        "G-5 E-5 C-5 E-5 G-5 E-5 C-6 B-5 C-6 G-5 E-5 G-5 A-5 G-5 F-5 E-5",
        "D-5 B-4 G-4 B-4 D-5 G-5 B-5 G-5 G#5 E-5 B-4 E-5 G#5 B-5 E-6 B-5",
    };
    std::string text;
    for (const char* bar : runs) {
        std::istringstream notes(bar);
        std::string name;
        for (int step = 0; notes >> name; ++step) text += name + ":2@" + std::to_string(step % 4 == 0 ? 50 : 38) + " ";
    }
    melody(p, kLeadVoice, text);
    pump_bass(p, 0, 4);
    return p;
}

// After the climax: four to the floor, pads, the hook remembered lower.
Pattern afterglow() {
    Pattern p = blank(4);
    drums(p, 0, "ChhhKhohKhhhKhoh");
    for (int bar = 1; bar < 4; ++bar) drums(p, bar, "KhhhKhohKhhhKhoh");
    const char* roots[] = {"F-2", "G-2", "E-2", "A-2"};
    for (int bar = 0; bar < 4; ++bar) bass(p, bar, {roots[bar]}, "..RO..RO..RO..RO");
    melody(p, kPadHigh, "A-4:32 B-4:32 G-4:32 C-5:32");
    shape_levels(p, kHarmony, 0, 4 * kRowsPerBar, [](int row) { return pumped(38, row); });
    melody(p, kLeadVoice,
           "A-4:6@44 C-5:6 F-5:4 E-5:16 | B-4:6@44 D-5:6 G-5:4 F-5:8 E-5:8 |"
           " E-5:6@46 G-5:6 B-5:4 A-5:8 G-5:8 | A-5:24@46 ---:8");
    pump_bass(p, 0, 4);
    echo_into_rests(p, 6);
    return p;
}

// Turnaround back into the theme: a rising line over a drum build.
Pattern turnaround() {
    Pattern p = blank(4);
    drums(p, 0, "KhhhKhhhKhhhKhhh");
    drums(p, 1, "KhShKhShKhShKSSS");
    drums(p, 2, "SSSSSSSSSSSSSSSS", 22, 44);
    drums(p, 3, "rrrrrrrrrrrrrrrr", 40, 64);
    bass(p, 0, {"F-2"}, "R.O.R.O.R.O.R.O.");
    bass(p, 1, {"G-2"}, "R.O.R.O.R.O.R.O.");
    bass(p, 2, {"E-2"}, "RORORORORORORORO");
    bass(p, 3, {"E-2"}, "RORORORORORORORF");
    const Chord chords[] = {kF, kG, kE, kE};
    for (int bar = 0; bar < 4; ++bar) arpeggios(p, bar, {chords[bar]}, "xxxxxxxxxxxxxxxx", 26 + 5 * bar, 30 + 5 * bar);
    melody(p, kLeadVoice, "C-5:8@44 D-5:8 E-5:8 F-5:8 | D-5:8@46 E-5:8 F-5:8 G-5:8 | G#5:32@50 | B-5:16@52 ---:16");
    pump_bass(p, 0, 4);
    echo_into_rests(p, 6);
    return p;
}

}  // namespace

std::vector<Pattern> compose_song() {
    return {
        theme(),         // 0
        intro_groove(),  // 1
        intro(),         // 2
        fill(),          // 3
        breakdown(),     // 4
        climax(),        // 5
        lift(),          // 6
        lift_answer(),   // 7
        afterglow(),     // 8
        spare_fill(),    // 9
        turnaround(),    // 10
    };
}
