// SPDX-License-Identifier: Zlib
// A player for the shell's tests: it loads a module it owns and logs calls.
#pragma once

#include <string>
#include <vector>

#include "platform/player.h"

class FakePlayer final : public Player {
public:
    bool start_succeeds = true;
    bool load_succeeds = true;
    PlayerModule module;
    PlayerFileCallbacks callbacks{};
    std::vector<std::string> log;

    void set_file_callbacks(const PlayerFileCallbacks& given) override { callbacks = given; }
    // Like the real one, it cannot start without all five callbacks.
    bool start(int mix_rate) override {
        log.push_back("start " + std::to_string(mix_rate));
        return start_succeeds && callbacks.open && callbacks.close && callbacks.read && callbacks.seek &&
               callbacks.tell;
    }
    PlayerModule* load() override {
        log.push_back("load");
        return load_succeeds ? &module : nullptr;
    }
    void play(PlayerModule*) override { log.push_back("play"); }
    void free(PlayerModule*) override { log.push_back("free"); }
    void close() override { log.push_back("close"); }
};
