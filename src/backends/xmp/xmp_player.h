// SPDX-License-Identifier: Zlib
// The module player on libxmp. It mixes into the output it is made with, on
// that output's thread.
#pragma once

#include "platform/player.h"

// libxmp's file callbacks and the output's mix function carry no pointer of
// ours: the player keeps its state at module level, so only one may exist at
// a time.
class XmpPlayer final : public Player {
public:
    // Starts with no callbacks and nothing open or playing.
    explicit XmpPlayer(AudioOutput& output);
    ~XmpPlayer() override { close(); }
    XmpPlayer(const XmpPlayer&) = delete;
    XmpPlayer& operator=(const XmpPlayer&) = delete;

    void set_file_callbacks(const PlayerFileCallbacks& callbacks) override;
    bool start(int mix_rate) override;
    PlayerModule* load() override;
    void play(PlayerModule* module) override;
    void free(PlayerModule* module) override;
    void close() override;

private:
    AudioOutput& output_;
};
