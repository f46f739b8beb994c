// SPDX-License-Identifier: Zlib
// The module player the music plays on. It reads the module through file
// callbacks, mixes it on the output's own thread, and reads the module's
// global volume there without a lock.
#pragma once

#include <atomic>
#include <cstdint>

// How the player reads a module: a file made by open, then read, seek and
// tell on it, and close.
struct PlayerFileCallbacks {
    void* (*open)(const char* name);
    void (*close)(void* file);
    int (*read)(void* buffer, int length, void* file);
    void (*seek)(void* file, int offset, int origin);
    int (*tell)(void* file);
};

struct PlayerModule {
    virtual ~PlayerModule() = default;
    // 0 (silence) to 64 (the module's full volume), applied linearly to the mix.
    std::atomic<int> global_volume{64};
};

class Player {
public:
    virtual ~Player() = default;
    // Keeps all five callbacks, or none when one of them is missing.
    virtual void set_file_callbacks(const PlayerFileCallbacks& callbacks) = 0;
    // Closes any open output, then opens it at the mix rate for 16-bit
    // stereo; false when a callback is missing or there is no output.
    virtual bool start(int mix_rate) = 0;
    // Opens, reads and closes the module file; null when it cannot be parsed.
    virtual PlayerModule* load() = 0;
    // Plays from the first order at full global volume, looping from the
    // module's restart position for ever.
    virtual void play(PlayerModule* module) = 0;
    // Stops playback, then frees the module.
    virtual void free(PlayerModule* module) = 0;
    // Closes the output; harmless when it was never opened.
    virtual void close() = 0;
};

// The installed player (platform/install.h); ends the process with a message
// when there is none.
Player& current_player();

// Fills frames of interleaved 16-bit stereo.
using MixFunction = void (*)(std::int16_t* samples, int frames);

// Where a player's mix goes: the sound card, or the capture tool's offline
// sink.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens 16-bit stereo output at the rate; mix is called only while resumed.
    virtual bool open(int rate, MixFunction mix) = 0;
    virtual void resume() = 0;
    // Returns once no mix call runs and none will start.
    virtual void pause() = 0;
    // Harmless when nothing is open.
    virtual void close() = 0;
};
