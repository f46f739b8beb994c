// SPDX-License-Identifier: Zlib
#include "core/audio_sink.h"

namespace {

// Stereo: each frame of the music is two samples.
constexpr int kChannels = 2;

}  // namespace

// Opens paused: render() gives silence until resume() is called.
bool OfflineAudioSink::open(int, MixFunction mix) {
    mix_ = mix;
    running_ = false;
    return true;
}

void OfflineAudioSink::close() {
    mix_ = nullptr;
    running_ = false;
}

void OfflineAudioSink::render(int frames, std::vector<std::int16_t>& samples) {
    samples.assign(static_cast<std::size_t>(frames) * kChannels, 0);
    // running_ is true only while mix_ is set, so it alone guards this call.
    if (running_ && frames > 0) mix_(samples.data(), frames);
}

long long first_sample_of_frame(long long frame, int rate, int fps) {
    const long long scaled = frame * rate;
    const long long quotient = scaled / fps, remainder = scaled % fps;
    // At 44100 Hz and 8 fps, frame 1 falls on 5512.5 and gives 5512; frame 3, on 16537.5, gives
    // 16538.
    if (2 * remainder > fps || (2 * remainder == fps && quotient % 2 != 0)) return quotient + 1;
    return quotient;
}
