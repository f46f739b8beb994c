// SPDX-License-Identifier: Zlib
#include "program_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What a failing test prints comes from here: the status however the
// program ended, what it said on each stream, and its last line.
TEST(ProgramRun, SaysHowTheProgramEndedAndWhatItWrote) {
    const ProgramRun said = run_program({"sh", "-c", "echo first; echo; echo last; echo why >&2; exit 3"}, 60s);
    EXPECT_EQ(said.status, 3);
    EXPECT_EQ(said.out, "first\n\nlast\n");
    EXPECT_EQ(said.err, "why\n");
    EXPECT_EQ(said.last_line(), "last");
    std::ostringstream report;
    report << said;
    EXPECT_EQ(report.str(), "sh ended with status 3\n  its stderr: \nwhy\n\n  its last line: last");

    EXPECT_EQ(run_program({"sh", "-c", "kill -TERM $$"}, 60s).status, 128 + SIGTERM);
    EXPECT_EQ(run_program({"sh", "-c", "echo $VELTRANE_WORD"}, 60s, {.environment = {"VELTRANE_WORD=set"}}).out,
              "set\n");
    EXPECT_EQ(words("--png '' --fps  10"), (std::vector<std::string>{"--png", "", "--fps", "10"}));
}

// A program that does not end in time is ended, and one that cannot start
// is a failure too.
TEST(ProgramRun, AHangOrAProgramThatIsNotThereIsAFailure) {
    EXPECT_EQ(run_program({"sleep", "600"}, 1s).status, -1);
    EXPECT_EQ(run_program({"/nonexistent/program"}, 60s).status, -1);
}

}  // namespace
