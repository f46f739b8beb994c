// SPDX-License-Identifier: Zlib
// SIGINT, SIGTERM and SIGHUP (where there is one) ask the process to stop.
// The handler only records the signal; whoever polls for events turns it into
// a close of the window.
//
// Windows has no such signals: there Ctrl+C and Ctrl+Break, the closing of
// the console and the end of the session (logoff, shutdown) come to a console
// handler, and a close of the window to its window procedure, and each is
// recorded the same way, under a number of its own.
#pragma once

#ifdef _WIN32
#include <csignal>

// What stops a program on Windows besides Ctrl+C (SIGINT).
enum WindowsStop {
    kStopCtrlBreak = SIGBREAK,
    kStopConsoleClosed = 100,
    kStopLogoff,
    kStopShutdown,
    kStopWindowClosed,  // WM_CLOSE from outside the program
};

// Records a stop that came another way than the console handler (the
// window's messages).
void stop_signal_note(int stop);
#endif

// Installs the handlers. A SIGHUP the process was started ignoring (nohup)
// stays ignored.
void stop_signals_install();

// The first stop signal received, or 0.
int stop_signal_received();

// "SIGINT", "SIGTERM", "SIGHUP", or "a signal"; on Windows "Ctrl+C",
// "Ctrl+Break", and what the other stops are.
const char* stop_signal_name(int signal);

// The exit status of a program the signal stopped: 128 + its number; on
// Windows 130 whatever stopped it, the status of Ctrl+C elsewhere.
int stop_exit_status(int signal);

// A modal box runs a loop of its own that nothing of ours polls: while an
// object of this lives, a stop signal ends the process at once with the
// given status.
class EndProcessOnStopSignal {
public:
    explicit EndProcessOnStopSignal(int status);
    ~EndProcessOnStopSignal();
    EndProcessOnStopSignal(const EndProcessOnStopSignal&) = delete;
    EndProcessOnStopSignal& operator=(const EndProcessOnStopSignal&) = delete;
};
