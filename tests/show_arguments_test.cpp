// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/show_arguments.h"

namespace {

// Feeds a table of command lines to answer_show_arguments and compares the status it returns, the
// settings it writes and the text it prints. A negative status lets the show run, so only then are
// the settings compared, and nothing may have been printed. With any other status the printed text
// is searched for one expected piece, which lets several rows check different parts of the same
// help text.
TEST(ShowArguments, OptionsSetHowTheShowIsWatchedAndAnythingElseIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        int status;  // -1: the show runs
        bool window, mute;
        const char* said;  // a line of what goes to stdout or stderr
        SharpDrawing sharp = SharpDrawing::on_hardware;
    };
    const Case cases[] = {
        {{}, -1, false, false, ""},
        {{"--window"}, -1, true, false, ""},
        {{"--mute"}, -1, false, true, ""},
        {{"--mute", "--window"}, -1, true, true, ""},
        {{"--window", "--sharp"}, -1, true, false, "", SharpDrawing::always},
        {{"--original", "--mute"}, -1, false, true, "", SharpDrawing::never},
        {{"--sharp", "--sharp"}, -1, false, false, "", SharpDrawing::always},
        {{"--sharp", "--original"}, 2, false, false, "--sharp and --original ask for opposite things"},
        {{"--help"}, 0, false, false, "usage: veltrane [--window] [--mute] [--sharp | --original]"},
        {{"--window", "-h"}, 0, false, false, "  --window "},
        {{"-h"}, 0, false, false, "  --sharp        draw the frame at the size it is shown at"},
        {{"--version"}, 0, false, false, "veltrane "},
        {{"--version"}, 0, false, false, "\nLicence: Zlib\n"},
        {{"--fullscreen"}, 2, false, false, "veltrane: unknown option --fullscreen"},
        {{"--window", "now"}, 2, false, false, "veltrane: the show takes only options (got now)"},
    };
    for (const Case& c : cases) {
        // The program's name takes argv[0], as it does in main, so a row with one option gives a
        // count of 2.
        std::vector<std::string> words = {"veltrane"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of words, so words must be complete before this loop
        // and outlive the call. Growing it later could move the strings.
        for (std::string& word : words) argv.push_back(word.data());
        SCOPED_TRACE(testing::PrintToString(c.arguments));

        // Whatever was there is replaced.
        ShowSettings settings{.window = true, .mute = true, .sharp = SharpDrawing::never};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = answer_show_arguments(static_cast<int>(argv.size()), argv.data(), settings);
        // A row does not say which stream it expects, so the two are joined, stdout first.
        const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

        EXPECT_EQ(status, c.status);
        if (status < 0) {
            EXPECT_EQ(settings.window, c.window);
            EXPECT_EQ(settings.mute, c.mute);
            EXPECT_EQ(settings.sharp, c.sharp);
            EXPECT_EQ(said, "");
        } else {
            // The window, mute and sharp values of these rows are not looked at.
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
    }
}

}  // namespace
