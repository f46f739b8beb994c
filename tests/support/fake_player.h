// A player for the shell's tests: it loads a module it owns and logs calls.
#pragma once

#include <string>
#include <vector>

#include "platform/player.h"

class FakePlayer final : public Player {
public:
    bool start_succeeds = true;
    PlayerModule module;
    std::vector<std::string> log;

    bool start(int mix_rate) override {
        log.push_back("start " + std::to_string(mix_rate));
        return start_succeeds;
    }
    PlayerModule* load() override {
        log.push_back("load");
        return &module;
    }
    void play(PlayerModule*) override { log.push_back("play"); }
    void free(PlayerModule*) override { log.push_back("free"); }
    void close() override { log.push_back("close"); }
};
