#include "app/shell.h"

int main() {
    try {
        program_entry();
    } catch (const ProcessExit& exit) {
        return static_cast<int>(exit.code);
    }
}
