// SPDX-License-Identifier: Zlib
// What the platform says (platform/messages.h) while one of these lives: kept
// here instead of going to stderr, for a test to look at.
#pragma once

#include <string>
#include <vector>

#include "platform/install.h"

struct SaidMessage {
    std::string tag;
    MessageLevel level;
    std::string text;
    bool operator==(const SaidMessage&) const = default;
};

class Said {
public:
    std::vector<SaidMessage> messages;

private:
    const InstalledPlatform sink_{{.messages = [this](const char* tag, MessageLevel level, const char* text) {
        messages.push_back({tag, level, text});
    }}};
};
