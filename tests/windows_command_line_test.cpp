#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows_command_line.h"

namespace {

// Each line is what a Windows program must be given to split it back into
// exactly these arguments (tests/windows/child_process_test.cpp checks that
// split on Wine).
TEST(WindowsCommandLine, QuotesWhatTheRuntimeWouldSplitOrUnescape) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{R"(C:\ffmpeg\ffmpeg.exe)", "-i", "pipe:0"}, R"(C:\ffmpeg\ffmpeg.exe -i pipe:0)"},
        {{R"(C:\Program Files\ffmpeg.exe)", "-y"}, R"("C:\Program Files\ffmpeg.exe" -y)"},
        {{"x", ""}, R"(x "")"},
        {{"x", "", ""}, R"(x "" "")"},
        {{"x", "a b", "tab\there", "line\nbreak", "v\vtab"}, "x \"a b\" \"tab\there\" \"line\nbreak\" \"v\vtab\""},
        {{"x", R"(say "hi")"}, R"(x "say \"hi\"")"},
        {{"x", R"(")"}, R"(x "\"")"},
        // Backslashes stay single unless a quote follows them.
        {{"x", R"(C:\dir\)", R"(\\server\share)"}, R"(x C:\dir\ \\server\share)"},
        {{"x", R"(C:\my dir\a\b)"}, R"(x "C:\my dir\a\b")"},
        // Before the closing quote they are doubled...
        {{"x", R"(C:\my dir\)"}, R"(x "C:\my dir\\")"},
        {{"x", R"(two \\)"}, R"(x "two \\\\")"},
        // ...and before a quote in the argument doubled, plus one for the quote.
        {{"x", R"(a\"b)"}, R"(x "a\\\"b")"},
        {{"x", R"(a\\"b)"}, R"(x "a\\\\\"b")"},
        {{"x", R"(\"a b\")"}, R"(x "\\\"a b\\\"")"},
        // UTF-8 passes through: none of its bytes is a space, tab or quote.
        {{"x", "caf\xc3\xa9 \xe2\x9c\x93"}, "x \"caf\xc3\xa9 \xe2\x9c\x93\""},
    };
    for (const Case& c : cases) EXPECT_EQ(windows_command_line(c.arguments), c.line) << c.line;
}

}  // namespace
