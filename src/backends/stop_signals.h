// SIGINT, SIGTERM and SIGHUP (where there is one) ask the process to stop.
// The handler only records the signal; whoever polls for events turns it into
// a close of the window.
#pragma once

// Installs the handlers. A SIGHUP the process was started ignoring (nohup)
// stays ignored.
void stop_signals_install();

// The first stop signal received, or 0.
int stop_signal_received();

// "SIGINT", "SIGTERM", "SIGHUP", or "a signal".
const char* stop_signal_name(int signal);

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
