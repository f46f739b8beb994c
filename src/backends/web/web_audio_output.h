// SPDX-License-Identifier: Zlib
// The player's sound output in the browser: Web Audio, fed by a script
// processor that asks the mix for each block on the page's main thread.
#pragma once

#include "platform/player.h"

// One audio context serves every run of the show in the page: browsers let
// it start only during the viewer's gesture, and limit how many a page makes.
class WebAudioOutput final : public AudioOutput {
public:
    ~WebAudioOutput() override { close(); }
    // False when the browser has no Web Audio.
    bool open(int rate, MixFunction mix) override;
    void resume() override;
    // Mixing happens on the main thread, between the show's turns: once this
    // returns, the blocks that follow are silence.
    void pause() override;
    void close() override;
};
