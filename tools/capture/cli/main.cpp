// SPDX-License-Identifier: Zlib
#include "cli/capture.h"

// Hands the arguments to capture_main, whose result becomes the exit status.
int main(int argc, char** argv) { return capture_main(argc, argv); }
