// SPDX-License-Identifier: Zlib
// The show's command line: --window and --mute set how it is watched,
// --help and --version are answered, anything else is refused.
#pragma once

#include "app/shell.h"

// The exit status to end with at once, or -1 to run the show with the
// settings read into `settings` (the defaults when there are no arguments).
int answer_show_arguments(int argc, char** argv, ShowSettings& settings);
