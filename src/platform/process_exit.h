// SPDX-License-Identifier: Zlib
// How an entry point runs the program to its end. The program ends in
// ExitProcess. Where the process must go on after it (our stand-in on other
// systems, and the capture tool on Windows, which defines that import
// itself), ExitProcess throws a ProcessExit instead, which unwinds back here;
// otherwise it ends the process where it is called.
#pragma once

struct ProcessExit {
    unsigned code;
};

// Runs the program and returns the status it gave ExitProcess.
inline int run_to_exit_process(void (*program)()) {
    try {
        program();
    } catch (const ProcessExit& exit) {
        return static_cast<int>(exit.code);
    }
    return 0;  // a program that returns instead of calling ExitProcess ends well
}
