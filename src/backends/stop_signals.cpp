#include "backends/stop_signals.h"

#include <csignal>
#include <cstdlib>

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
void install(int signal) { std::signal(signal, on_stop_signal); }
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

void stop_signals_install() {
    install(SIGINT);
    install(SIGTERM);
#ifdef SIGHUP
    install(SIGHUP);
#endif
}

int stop_signal_received() { return received; }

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

EndProcessOnStopSignal::EndProcessOnStopSignal(int status) {
    status_while_box_open = status;
    if (received != 0) std::_Exit(status);
}

EndProcessOnStopSignal::~EndProcessOnStopSignal() { status_while_box_open = -1; }
