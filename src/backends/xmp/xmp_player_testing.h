// SPDX-License-Identifier: Zlib
// For tests: what an XmpPlayer made of a module.
#pragma once

#include <vector>

#include "platform/player.h"

// The shape of a module an XmpPlayer loaded, and where it plays.
struct PlayerModuleReport {
    int channels = 0;
    int patterns = 0;
    int instruments = 0;
    int samples = 0;
    int restart = 0;
    int tempo = 0;
    int bpm = 0;
    std::vector<int> orders;
    std::vector<int> pattern_rows;
    std::vector<int> sample_lengths;  // one per instrument with a sample
    int position = 0;                 // order being played
    int row = 0;
    int loops = 0;  // times the order list ran past its end
};

// False for a module an XmpPlayer did not load.
bool player_module_report(PlayerModule* module, PlayerModuleReport& report);
