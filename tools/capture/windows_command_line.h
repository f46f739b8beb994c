// The command line that hands a program exactly these arguments on Windows,
// where a program gets one string and its C runtime (or CommandLineToArgvW)
// splits it: arguments are parted by spaces and tabs, double quotes group,
// and backslashes are plain characters except right before a double quote,
// where each pair stands for one backslash and an odd one out makes the quote
// a plain character. The first argument, the program's own name, is read
// with no escapes at all, which comes to the same for a file name: it holds
// no quotes and does not end in a backslash.
#pragma once

#include <string>
#include <vector>

// Each argument as is when it has no space, tab, newline, vertical tab or
// double quote and is not empty; otherwise in double quotes, with its quotes
// and the backslashes before them (or before the closing quote) escaped.
std::string windows_command_line(const std::vector<std::string>& arguments);
