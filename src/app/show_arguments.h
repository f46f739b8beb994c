// The show's command line: none. --help and --version are answered, anything
// else is refused; with no arguments the show runs.
#pragma once

// The exit status to end with at once, or -1 to run the show.
int answer_show_arguments(int argc, char** argv);
