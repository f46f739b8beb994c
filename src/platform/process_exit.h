// How an entry point runs the program to its end. The program ends in
// ExitProcess: on Windows that ends the process where it is called; the
// stand-in unwinds back here instead, so the capture tool and the tests can
// run the show and carry on after it.
#pragma once

#include "platform/win32.h"

// Runs the program and returns the status it gave ExitProcess.
inline int run_to_exit_process(void (*program)()) {
#ifdef _WIN32
    program();
#else
    try {
        program();
    } catch (const ProcessExit& exit) {
        return static_cast<int>(exit.code);
    }
#endif
    return 0;  // a program that returns instead of calling ExitProcess ends well
}
