#include "platform/stop_signals.h"

#include <unistd.h>

#include <csignal>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t received = 0;
// -1 while no box is open.
volatile std::sig_atomic_t status_while_box_open = -1;

// Only async-signal-safe work here: store, and _exit.
void on_stop_signal(int signal) {
    if (received == 0) received = signal;
    if (status_while_box_open >= 0) _exit(status_while_box_open);
}

}  // namespace

void stop_signals_install() {
    for (int signal : kStopSignals) {
        struct sigaction action {};
        if (signal == SIGHUP && sigaction(SIGHUP, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        // Nothing needs waking: the main loop polls, and a box ends the process.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int stop_signal_received() { return received; }

const char* stop_signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

EndProcessOnStopSignal::EndProcessOnStopSignal(int status) {
    status_while_box_open = status;
    if (received != 0) _exit(status);
}

EndProcessOnStopSignal::~EndProcessOnStopSignal() { status_while_box_open = -1; }
