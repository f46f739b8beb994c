// SPDX-License-Identifier: Zlib
#include "backends/web/web_audio_output.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>

#include "platform/messages.h"

namespace {

// The show mixes on the page's main thread, between its turns, a block at a
// time; the browser's audio thread plays what was mixed, from a node of our
// own (an audio worklet) that keeps a queue of its own. The main thread keeps
// the queue about kAheadFrames deep, mixing a block whenever the worklet says
// it played one: a busy main thread has that long (17 ms), and the browser's
// own render period, before the sound stops; a change of the music's volume
// is heard about 15 ms later, and the browser's output latency on top (32 ms
// in headless Chromium: 47 ms in all, measured). A page whose frames take
// long may get its main thread to the worklet's messages only once a frame
// (Chromium, drawing in software on a loaded machine): while the worklet says
// it ran dry, the queue is made twice as deep, up to the ring's size (186 ms),
// and once the main thread comes in time again, a block shallower every
// quarter of a second.
//
// Where the page is cross-origin isolated, the queue is a ring of shared
// memory the worklet reads; elsewhere (a page from disk, most static hosts)
// the blocks are posted to it. Browsers without audio worklets (a page
// served over plain http from another machine) get a script processor,
// which asks for blocks of kScriptProcessorFrames on the main thread and
// plays each some 32 ms after it is mixed: a change is heard about 50 ms
// later (measured in headless Chromium: 102 ms with blocks of 2048 frames,
// 67 ms with 1024).
constexpr int kBlockFrames = 256;
constexpr int kAheadFrames = 768;
constexpr int kRingFrames = 8192;
constexpr int kScriptProcessorFrames = 512;
constexpr int kLargestBlock = kScriptProcessorFrames;

MixFunction current_mix = nullptr;
bool playing = false;
std::array<std::int16_t, kLargestBlock * 2> block{};

// The worklet's module, loaded from a data: URL (the page is one file; from
// disk, Chromium loads no module from a Blob URL, whose origin is opaque). It
// plays the queued frames a render quantum (128 frames) at a time, tells the
// main thread how many it has played after each block's worth, and counts
// the quanta it had to leave silent while the music ran (underruns).
constexpr char kWorkletSource[] = R"js(
class VeltraneSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { ring, positions, ringFrames, blockFrames } = options.processorOptions;
    this.ring = ring ? new Float32Array(ring) : null;
    this.positions = positions ? new Int32Array(positions) : null;
    this.ringFrames = ringFrames;
    this.blockFrames = blockFrames;
    this.blocks = [];      // posted blocks: interleaved stereo
    this.offset = 0;       // frames of the first block already played
    this.queued = 0;       // posted frames not yet played
    this.played = 0;
    this.told = 0;
    this.underruns = 0;
    this.flowing = false;  // sound came since the last flush
    this.stopped = false;
    // A flush drops what was queued up to then, counted as played: in the
    // ring, up to the position it names, since the main thread may have
    // written more by the time it arrives.
    this.port.onmessage = (event) => {
      if (event.data.stop) {
        this.stopped = true;
        return;
      }
      const flush = event.data.flush;
      if (flush === undefined) {
        this.blocks.push(event.data);
        this.queued += event.data.length / 2;
        return;
      }
      if (this.positions) {
        const dropped = (flush - Atomics.load(this.positions, 1)) | 0;
        if (dropped > 0) {
          Atomics.store(this.positions, 1, flush);
          this.played += dropped;
        }
      } else {
        this.played += this.queued;
        this.blocks = [];
        this.offset = this.queued = 0;
      }
      this.flowing = false;
    };
  }

  available() {
    if (!this.positions) return this.queued;
    return (Atomics.load(this.positions, 0) - Atomics.load(this.positions, 1)) | 0;
  }

  take(left, right) {
    const frames = left.length;
    if (this.positions) {
      const read = Atomics.load(this.positions, 1);
      for (let i = 0; i < frames; ++i) {
        const at = 2 * ((read + i) & (this.ringFrames - 1));
        left[i] = this.ring[at];
        right[i] = this.ring[at + 1];
      }
      Atomics.store(this.positions, 1, (read + frames) | 0);
      return;
    }
    for (let i = 0; i < frames; ++i) {
      const samples = this.blocks[0];
      left[i] = samples[2 * this.offset];
      right[i] = samples[2 * this.offset + 1];
      if (++this.offset * 2 === samples.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    this.queued -= frames;
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    const [left, right] = outputs[0];
    if (this.available() >= left.length) {
      this.take(left, right);
      this.flowing = true;
      this.played += left.length;
    } else if (this.flowing) {
      ++this.underruns;
    }
    if (this.played - this.told >= this.blockFrames) {
      this.told = this.played;
      this.port.postMessage({ played: this.played, underruns: this.underruns });
    }
    return true;
  }
}
registerProcessor("veltrane-sound", VeltraneSound);
)js";

// clang-format would take the JavaScript below for C++ (its marker works only
// alone on its line).
// clang-format off
// Makes the page's audio context (once) and the node that plays the show's
// mix on it; 0 when the browser has no Web Audio. The node comes once the
// worklet's module has loaded; the script processor where there is none (or
// where the page asks for it with globalThis.veltraneSoundFeed =
// "script-processor", as the benchmark does to compare; "messages" asks for
// posted blocks where the ring could be used).
//
// Module.veltraneSound says how the sound goes and how it went: feed
// ("ring", "messages", "script-processor" or "" until the node is there),
// blocks mixed, underruns (quanta left silent; with the script processor,
// blocks mixed after their time to play had come). For measurements,
// Module.veltraneAudioBlock(seconds) is told, for each block mixed while the
// music plays, how long before it is heard it was mixed.
EM_JS(int, web_audio_open, (int rate, int block_frames, int ahead_frames, int ring_frames,
                            int script_processor_frames, const char* worklet_source), {
    const AudioContextClass = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!AudioContextClass) return 0;
    let context;
    try {
        if (!Module.veltraneAudio) Module.veltraneAudio = new AudioContextClass({sampleRate : rate});
        context = Module.veltraneAudio;
    } catch (error) {
        console.error("veltrane: no sound output: " + error);
        return 0;
    }
    const sound = {feed : "", running : false, blocks : 0, underruns : 0, node : null, written : 0, played : 0};
    Module.veltraneSound = sound;
    const wanted = globalThis.veltraneSoundFeed || "";
    const current = () => Module.veltraneSound === sound;

    function mix(frames) {
        ++sound.blocks;
        return Module["_veltrane_web_audio_mix"](frames) >> 1;
    }
    function told(seconds) {
        if (Module.veltraneAudioBlock) Module.veltraneAudioBlock(seconds);
    }

    function useScriptProcessor() {
        const processor = context.createScriptProcessor(script_processor_frames, 0, 2);
        processor.onaudioprocess = function(event) {
            const left = event.outputBuffer.getChannelData(0);
            const right = event.outputBuffer.getChannelData(1);
            const samples = mix(left.length);
            for (let i = 0; i < left.length; ++i) {
                left[i] = HEAP16[samples + 2 * i] / 32768;
                right[i] = HEAP16[samples + 2 * i + 1] / 32768;
            }
            if (!sound.running) return;
            const ahead = event.playbackTime - context.currentTime;
            if (ahead < 0) ++sound.underruns;
            told(ahead + (context.outputLatency || 0));
        };
        processor.connect(context.destination);
        sound.node = processor;
        sound.feed = "script-processor";
    }

    function useWorklet() {
        const shared = globalThis.crossOriginIsolated && typeof SharedArrayBuffer === "function" && wanted !== "messages";
        const ring = shared ? new SharedArrayBuffer(ring_frames * 8) : null;
        const positions = shared ? new SharedArrayBuffer(8) : null;
        const node = new AudioWorkletNode(context, "veltrane-sound", {
            numberOfInputs : 0, numberOfOutputs : 1, outputChannelCount : [2],
            processorOptions : {ring, positions, ringFrames : ring_frames, blockFrames : block_frames}
        });
        const samples = ring ? new Float32Array(ring) : null;
        const written = positions ? new Int32Array(positions) : null;
        sound.ahead = ahead_frames;
        sound.deepened = 0;
        sound.topUp = function(priming) {
            while (sound.running && sound.written - sound.played < sound.ahead) {
                const queued = sound.written - sound.played;
                const from = mix(block_frames);
                const block = samples ? null : new Float32Array(2 * block_frames);
                for (let i = 0; i < 2 * block_frames; ++i) {
                    const value = HEAP16[from + i] / 32768;
                    if (block) block[i] = value;
                    else samples[(2 * sound.written + i) & (2 * ring_frames - 1)] = value;
                }
                sound.written += block_frames;
                if (block) node.port.postMessage(block, [block.buffer]);
                else Atomics.store(written, 0, sound.written | 0);
                if (!priming) told(queued / rate + (context.outputLatency || 0));
            }
        };
        node.port.onmessage = function(event) {
            sound.played = Math.max(sound.played, event.data.played);
            const now = performance.now();
            if (event.data.underruns > sound.underruns) {
                sound.ahead = Math.min(2 * sound.ahead, ring_frames - block_frames);
                sound.deepened = now;
            } else if (sound.ahead > ahead_frames && now - sound.deepened > 250) {
                sound.ahead -= block_frames;
                sound.deepened = now;
            }
            sound.underruns = event.data.underruns;
            sound.topUp(false);
        };
        node.connect(context.destination);
        sound.node = node;
        sound.feed = shared ? "ring" : "messages";
        sound.topUp(true);
    }

    if (!context.audioWorklet || wanted === "script-processor") {
        useScriptProcessor();
        return 1;
    }
    if (!Module.veltraneWorklet) {
        const url = "data:text/javascript," + encodeURIComponent(UTF8ToString(worklet_source));
        Module.veltraneWorklet = context.audioWorklet.addModule(url);
    }
    Module.veltraneWorklet.then(() => {
        if (current()) useWorklet();
    }).catch((error) => {
        console.error("veltrane: the sound plays on the main thread: " + error);
        if (current()) useScriptProcessor();
    });
    return 1;
});

EM_JS(void, web_audio_run, (int running), {
    const context = Module.veltraneAudio;
    const sound = Module.veltraneSound;
    if (!context || !sound) return;
    sound.running = !!running;
    if (running) {
        context.resume();
        if (sound.topUp) sound.topUp(true);
        return;
    }
    // What is queued is not heard: the music has stopped when pause returns.
    if (sound.feed === "ring" || sound.feed === "messages") {
        sound.node.port.postMessage({flush : sound.written | 0});
        sound.played = sound.written;
    }
    context.suspend();
});

EM_JS(void, web_audio_close, (), {
    const sound = Module.veltraneSound;
    if (!sound) return;
    Module.veltraneSound = null;
    sound.running = false;
    if (sound.node) {
        sound.node.disconnect();
        if (sound.node.port) {
            sound.node.port.onmessage = null;
            sound.node.port.postMessage({stop : true});
        } else {
            sound.node.onaudioprocess = null;
        }
    }
    Module.veltraneAudio.suspend();
});
// clang-format on

}  // namespace

// Called for each block to mix; returns where the block's interleaved 16-bit
// stereo samples are.
extern "C" EMSCRIPTEN_KEEPALIVE std::int16_t* veltrane_web_audio_mix(int frames) {
    if (frames > kLargestBlock) frames = kLargestBlock;
    if (playing && current_mix)
        current_mix(block.data(), frames);
    else
        block.fill(0);
    return block.data();
}

bool WebAudioOutput::open(int rate, MixFunction mix) {
    close();
    if (!web_audio_open(rate, kBlockFrames, kAheadFrames, kRingFrames, kScriptProcessorFrames, kWorkletSource)) {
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
