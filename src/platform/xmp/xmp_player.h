// The module player on libxmp. It mixes into the output it is made with, on
// that output's thread.
#pragma once

#include <vector>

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
    int loops = 0;                    // times the order list ran past its end
};

// False for a module an XmpPlayer did not load.
bool player_module_report(PlayerModule* module, PlayerModuleReport& report);
