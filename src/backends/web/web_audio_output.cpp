#include "backends/web/web_audio_output.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>

#include "platform/messages.h"

namespace {

// Frames per block: about 12 ms at 44,100 Hz. Blocks are mixed on the page's
// main thread between the show's turns, and a turn keeps it about a
// millisecond: WebGL draws in the browser's own process, software renderer
// or not. Each block is mixed some 32 ms before it is played, whatever its
// size (the script processor buffers that much), which no turn comes near; a
// volume change is heard about 50 ms after it is made (measured in headless
// Chromium: 102 ms with blocks of 2048 frames, 67 ms with 1024).
constexpr int kBlockFrames = 512;

MixFunction current_mix = nullptr;
bool playing = false;
std::array<std::int16_t, kBlockFrames * 2> block{};

// clang-format off (it takes JavaScript for C++)
// Makes the page's audio context (once) and a script processor on it that
// calls veltrane_web_audio_mix; 0 when the browser has no Web Audio.
EM_JS(int, web_audio_open, (int rate, int block_frames), {
    const AudioContextClass = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!AudioContextClass) return 0;
    try {
        if (!Module.veltraneAudio) Module.veltraneAudio = new AudioContextClass({sampleRate : rate});
        const context = Module.veltraneAudio;
        const processor = context.createScriptProcessor(block_frames, 0, 2);
        processor.onaudioprocess = function(event) {
            const left = event.outputBuffer.getChannelData(0);
            const right = event.outputBuffer.getChannelData(1);
            const samples = Module._veltrane_web_audio_mix(left.length) >> 1;
            for (let i = 0; i < left.length; ++i) {
                left[i] = HEAP16[samples + 2 * i] / 32768;
                right[i] = HEAP16[samples + 2 * i + 1] / 32768;
            }
            // For measurements: when the block just mixed will be played.
            if (Module.veltraneAudioBlock) Module.veltraneAudioBlock(event.playbackTime, context);
        };
        processor.connect(context.destination);
        Module.veltraneAudioProcessor = processor;
        return 1;
    } catch (error) {
        console.error("veltrane: no sound output: " + error);
        return 0;
    }
});

EM_JS(void, web_audio_run, (int running), {
    const context = Module.veltraneAudio;
    if (!context) return;
    if (running)
        context.resume();
    else
        context.suspend();
});

EM_JS(void, web_audio_close, (), {
    if (!Module.veltraneAudioProcessor) return;
    Module.veltraneAudioProcessor.disconnect();
    Module.veltraneAudioProcessor.onaudioprocess = null;
    Module.veltraneAudioProcessor = null;
    Module.veltraneAudio.suspend();
});
// clang-format on

}  // namespace

// Called by the script processor for each block; returns where the block's
// interleaved 16-bit stereo samples are.
extern "C" EMSCRIPTEN_KEEPALIVE std::int16_t* veltrane_web_audio_mix(int frames) {
    if (frames > kBlockFrames) frames = kBlockFrames;
    if (playing && current_mix)
        current_mix(block.data(), frames);
    else
        block.fill(0);
    return block.data();
}

bool WebAudioOutput::open(int rate, MixFunction mix) {
    close();
    if (!web_audio_open(rate, kBlockFrames)) {
        say("web", MessageLevel::Error, "no sound output: this browser has no Web Audio.");
        return false;
    }
    current_mix = mix;
    return true;
}

void WebAudioOutput::resume() {
    if (!current_mix) return;
    playing = true;
    web_audio_run(1);
}

void WebAudioOutput::pause() {
    playing = false;
    web_audio_run(0);
}

void WebAudioOutput::close() {
    if (!current_mix) return;
    pause();
    web_audio_close();
    current_mix = nullptr;
}
