// SPDX-License-Identifier: Zlib
#include "backends/sdl/sdl_audio_output.h"

#include <SDL2/SDL.h>

#include "platform/messages.h"

namespace {

// About 12 ms a block at 44,100 Hz: a volume change is heard within a block
// or two of being made.
constexpr Uint16 kDeviceBlockFrames = 512;

// The audio driver SDL runs, or else the one it was asked for.
const char* audio_driver_name() {
    if (const char* current = SDL_GetCurrentAudioDriver()) return current;
    if (const char* asked = SDL_getenv("SDL_AUDIODRIVER")) return asked;
    return "default";
}

}  // namespace

bool SdlAudioOutput::open(int rate, MixFunction mix) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        say("sdl", MessageLevel::Error, "no sound output: the %s audio driver did not start (%s).", audio_driver_name(),
            SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = kDeviceBlockFrames;
    wanted.callback = fill_block;
    wanted.userdata = this;
    mix_ = mix;
    // No changes allowed: SDL converts to whatever the card takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        say("sdl", MessageLevel::Error, "no sound output: the %s audio driver opened no device (%s).",
            audio_driver_name(), SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void SdlAudioOutput::resume() {
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::pause() {
    if (device_) SDL_PauseAudioDevice(device_, 1);
}

void SdlAudioOutput::close() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

void SdlAudioOutput::fill_block(void* self, std::uint8_t* stream, int bytes) {
    static_cast<SdlAudioOutput*>(self)->mix_(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}
