#include "app/shell.h"
#include "app/show_arguments.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
    if (const int status = answer_show_arguments(argc, argv); status >= 0) return status;
    stop_signals_install();
    try {
        program_entry();
    } catch (const ProcessExit& exit) {
        return static_cast<int>(exit.code);
    }
}
