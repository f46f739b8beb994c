// SPDX-License-Identifier: Zlib
#include "backends/stop_signals.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

volatile std::sig_atomic_t received = 0;
// -1 while no box is open.
volatile std::sig_atomic_t status_while_box_open = -1;

// Only async-signal-safe work here: a store, and _Exit.
void on_stop_signal(int signal) {
    if (received == 0) received = signal;
    if (status_while_box_open >= 0) std::_Exit(status_while_box_open);
}

#ifdef _WIN32
// Called on a thread of its own. Once it returns from the closing of the
// console or the end of the session, the system ends the process: it waits
// instead, while the main thread finishes the files and ends the process
// itself (or until the system stops waiting).
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: on_stop_signal(SIGINT); return TRUE;
    case CTRL_BREAK_EVENT: on_stop_signal(kStopCtrlBreak); return TRUE;
    case CTRL_CLOSE_EVENT: on_stop_signal(kStopConsoleClosed); break;
    case CTRL_LOGOFF_EVENT: on_stop_signal(kStopLogoff); break;
    case CTRL_SHUTDOWN_EVENT: on_stop_signal(kStopShutdown); break;
    default: return FALSE;
    }
    Sleep(INFINITE);
    return TRUE;
}
#else
void install(int signal) {
    struct sigaction action {};
    if (signal == SIGHUP && sigaction(SIGHUP, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
    action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Nothing needs waking: the main loop polls, and a box ends the process.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}
#endif

}  // namespace

#ifdef _WIN32
void stop_signals_install() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void stop_signal_note(int stop) { on_stop_signal(stop); }

const char* stop_signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "Ctrl+C";
    case kStopCtrlBreak: return "Ctrl+Break";
    case kStopConsoleClosed: return "the closing of its console";
    case kStopLogoff: return "the end of the session (logoff)";
    case kStopShutdown: return "the end of the session (shutdown)";
    case kStopWindowClosed: return "a close of its window (WM_CLOSE)";
    default: return "a stop request";
    }
}

int stop_exit_status(int) { return 128 + SIGINT; }
#else
void stop_signals_install() {
    install(SIGINT);
    install(SIGTERM);
#ifdef SIGHUP
    install(SIGHUP);
#endif
}

const char* stop_signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP: return "SIGHUP";
#endif
    default: return "a signal";
    }
}

int stop_exit_status(int signal) { return 128 + signal; }
#endif

int stop_signal_received() { return received; }

EndProcessOnStopSignal::EndProcessOnStopSignal(int status) {
    status_while_box_open = status;
    if (received != 0) std::_Exit(status);
}

EndProcessOnStopSignal::~EndProcessOnStopSignal() { status_while_box_open = -1; }
