// SPDX-License-Identifier: Zlib
// veltrane-compare: compares frames of two captures of the show, one table
// row per frame, and marks where the worst frames differ.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frame_compare.h"
#include "frame_files.h"
#include "parse_number.h"

namespace {

namespace fs = std::filesystem;

// Parses the command line, compares the chosen frames pair by pair while printing the table, then
// writes difference images if asked and judges the thresholds. parse_options fills one Options,
// which the later steps only read. compare appends its results in the order of options.frames, so
// an index into one also fits the other; the indices from worst_frames and the FAIL lines rely on
// that. Failures travel up as false with a text, and compare or main prints it and returns 2.
constexpr const char* kUsage =
    "usage: veltrane-compare [options] REFERENCE_DIR OTHER_DIR LABEL=FRAME...\n"
    "Compares DIR/frame_NNNNNN.png of both folders for every frame given, one row each:\n"
    "the mean absolute difference of R, G and B (0-255) and the percentage of pixels that\n"
    "differ by more than 8 in a channel.\n"
    "  --fps N          the captures' frames per second, for the show time (default 60)\n"
    "  --diff-dir DIR   write difference images of the worst frames into DIR\n"
    "  --worst N        how many difference images (default 3)\n"
    "  --max-mean V     a frame fails when a channel's mean difference is above V\n"
    "  --max-share P    a frame fails when more than P % of its pixels differ by more than 8\n"
    "Exit status: 0 when no frame fails, 1 when one does, 2 when the frames cannot be compared.\n";

struct ChosenFrame {
    std::string label;
    long frame = 0;
};

struct Options {
    int fps = 60;
    std::string diff_directory;
    std::size_t worst = 3;
    // Both limits start unset, so without --max-mean or --max-share no frame can fail.
    Thresholds thresholds;
    std::string reference_directory;
    std::string other_directory;
    std::vector<ChosenFrame> frames;
};

// Labels become part of file names: letters, digits, '.', '-' and '_' only.
bool parse_chosen_frame(std::string_view text, ChosenFrame& chosen) {
    // Splits at the first equals sign. A second one ends up in the number and is refused there:
    // a=1=2 leaves "1=2" to parse.
    const std::size_t equals = text.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    chosen.label = text.substr(0, equals);
    for (const char c : chosen.label) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) return false;
    }
    // parse_number takes a minus sign for a signed type, so the range needs its own test: end=-1
    // parses and is then refused.
    return parse_number(text.substr(equals + 1), chosen.frame) && chosen.frame >= 0;
}

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Whatever lacks the two dashes is positional, so options may stand before, between or
        // after the folders and frames.
        if (!name.starts_with("--")) {
            positional.emplace_back(name);
            continue;
        }
        // Every option takes a value, so a last argument with dashes is refused here before its
        // name is even looked up.
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like: --fps --worst reports --worst as
        // an invalid value for --fps.
        const std::string_view value = argv[++i];
        double number = 0.0;
        bool valid = true;
        if (name == "--fps") {
            // At least 1, because compare divides the frame number by it.
            valid = parse_number(value, options.fps) && options.fps >= 1;
        } else if (name == "--diff-dir") {
            options.diff_directory = value;
        } else if (name == "--worst") {
            valid = parse_number(value, options.worst);
        } else if (name == "--max-mean") {
            // The comparison also refuses nan, which can parse as a number but is not >= 0.
            valid = parse_number(value, number) && number >= 0.0;
            options.thresholds.max_mean = number;
        } else if (name == "--max-share") {
            valid = parse_number(value, number) && number >= 0.0;
            // Given in percent but kept in the unit of visible_share: 2.5 becomes 0.025.
            options.thresholds.max_visible_share = number / 100.0;
        } else {
            error = "unknown option " + std::string(name);
            return false;
        }
        if (!valid) {
            error = "invalid value for " + std::string(name) + ": " + std::string(value);
            return false;
        }
    }
    if (positional.size() < 3) {
        error = "give two folders and at least one frame";
        return false;
    }
    options.reference_directory = positional[0];
    options.other_directory = positional[1];
    for (std::size_t i = 2; i < positional.size(); ++i) {
        ChosenFrame chosen;
        if (!parse_chosen_frame(positional[i], chosen)) {
            error = "not LABEL=FRAME (label of letters, digits, '.', '-', '_'): " + positional[i];
            return false;
        }
        options.frames.push_back(chosen);
    }
    return true;
}

std::string frame_path(const std::string& directory, long frame) { return frame_file(directory, frame).string(); }

bool read_pair(const Options& options, long frame, Image& reference, Image& other, std::string& error) {
    if (!read_image(frame_path(options.reference_directory, frame), reference, error)) return false;
    if (!read_image(frame_path(options.other_directory, frame), other, error)) return false;
    // compare_images and difference_image need equal sizes and do not test for it themselves, so
    // both go through this check first.
    if (reference.width != other.width || reference.height != other.height) {
        error = "frame " + std::to_string(frame) + " is " + std::to_string(reference.width) + "x" +
                std::to_string(reference.height) + " in one folder and " + std::to_string(other.width) + "x" +
                std::to_string(other.height) + " in the other";
        return false;
    }
    return true;
}

bool write_difference_images(const Options& options, const std::vector<std::size_t>& worst, std::string& error) {
    std::error_code problem;
    // A folder that already exists is no error. This runs even when worst is empty, so the folder
    // is there although nothing differed.
    fs::create_directories(options.diff_directory, problem);
    if (problem) {
        error = "cannot make " + options.diff_directory + ": " + problem.message();
        return false;
    }
    for (const std::size_t index : worst) {
        const ChosenFrame& chosen = options.frames[index];
        Image reference, other;
        // Reads the pair again instead of having compare keep it, so only one pair is in memory
        // however many frames were chosen.
        if (!read_pair(options, chosen.frame, reference, other, error)) return false;
        char name[64];
        // The fixed buffer holds only the prefix and number; the label, which can be of any
        // length, is joined on as a string. Frame 120 labelled end gives diff_000120_end.png.
        std::snprintf(name, sizeof name, "diff_%06ld_", chosen.frame);
        const std::string path = (fs::path(options.diff_directory) / (name + chosen.label + ".png")).string();
        if (!write_image(path, difference_image(reference, other), error)) return false;
        std::printf("difference image: %s\n", path.c_str());
    }
    return true;
}

int compare(const Options& options) {
    std::printf("%-24s %6s %8s %7s %7s %7s %7s\n", "label", "frame", "time s", "mean R", "mean G", "mean B", ">8 %");
    std::vector<FrameDifference> differences;
    std::string error;
    for (const ChosenFrame& chosen : options.frames) {
        Image reference, other;
        // The first pair that cannot be compared ends the run; rows already printed stay, but no
        // images or FAIL lines follow.
        if (!read_pair(options, chosen.frame, reference, other, error)) {
            std::fprintf(stderr, "veltrane-compare: %s\n", error.c_str());
            return 2;
        }
        const FrameDifference difference = compare_images(reference, other);
        differences.push_back(difference);
        std::printf("%-24s %6ld %8.2f %7.3f %7.3f %7.3f %7.3f\n", chosen.label.c_str(), chosen.frame,
                    static_cast<double>(chosen.frame) / options.fps, difference.mean[0], difference.mean[1],
                    difference.mean[2], difference.visible_share * 100.0);
        // Shows each row as soon as its frame is done, even when the output goes to a pipe or
        // file.
        std::fflush(stdout);
    }
    // Comes before the thresholds are judged, so a failed image write returns 2 without any FAIL
    // line.
    if (!options.diff_directory.empty() &&
        !write_difference_images(options, worst_frames(differences, options.worst), error)) {
        std::fprintf(stderr, "veltrane-compare: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    for (std::size_t i = 0; i < differences.size(); ++i) {
        // A frame can give up to four lines, one per channel mean and one for the share; a single
        // one sets the status to 1.
        for (const std::string& broken : broken_thresholds(differences[i], options.thresholds)) {
            std::printf("FAIL: %s (frame %ld): %s\n", options.frames[i].label.c_str(), options.frames[i].frame,
                        broken.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for before parsing, so it wins anywhere on the line, even beside invalid
    // options.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "veltrane-compare: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    return compare(options);
}
