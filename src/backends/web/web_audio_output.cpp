// SPDX-License-Identifier: Zlib
#include "backends/web/web_audio_output.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>

#include "platform/messages.h"

namespace {

// The show mixes on the page's main thread, a block at a time; the browser's
// audio thread plays what was mixed, from a node of our own (an audio
// worklet) that keeps a queue of its own. The main thread tops the queue up
// to its depth whenever it gets to: after each turn of the show (so that what
// the turn changed, the music's volume, is mixed at once), and whenever the
// worklet says it played a block or ran dry. That is only when the browser
// lets it: headless Chromium, drawing in software, gives the main thread a
// short while once a frame, and the worklet's messages come in a bunch just
// before it; a page busy in its turns has it even less. So the queue must
// last from one frame to the next.
//
// The depth follows how late the main thread comes: a block more than the
// most the worklet used up (or lacked, when it ran dry) before the main
// thread came again, in any of the last five seconds; kAheadFrames (17 ms)
// at least, up to the ring's kRingFrames (372 ms). It starts at kStartFrames
// (46 ms, a couple of frames of a busy page), so that the music's first
// seconds, before the worklet has said how late the main thread comes, do
// not stop. A change of the music's volume is heard about a queue's depth
// after the turn that made it, and the browser's output latency on top.
//
// Where the page is cross-origin isolated, the queue is a ring of shared
// memory the worklet reads, and the main thread reads how far it has played;
// elsewhere (a page from disk, most static hosts) the blocks are posted to
// it, and the main thread counts what it has played from what the worklet
// last said and the audio clock since. Browsers without audio worklets (a
// page served over plain http from another machine) get a script processor,
// which asks for blocks of kScriptProcessorFrames on the main thread and
// plays each a block later: a block the main thread comes too late for is
// silence or the one before again, and the page cannot tell.
constexpr int kBlockFrames = 256;
constexpr int kAheadFrames = 768;
constexpr int kStartFrames = 2048;
constexpr int kRingFrames = 16384;
constexpr int kScriptProcessorFrames = 512;
constexpr int kLargestBlock = kScriptProcessorFrames;

MixFunction current_mix = nullptr;
bool playing = false;
std::array<std::int16_t, kLargestBlock * 2> block{};

// The worklet's module, loaded from a data: URL (the page is one file; from
// disk, Chromium loads no module from a Blob URL, whose origin is opaque). It
// plays the queued frames a render quantum (128 frames) at a time, and tells
// the main thread after each block's worth, and at once when it runs dry, how
// many it has played, at which frame of the audio clock, the fewest it had
// left at a quantum's start since it last said, and how many quanta it had
// to leave silent while the music ran (underruns).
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
    this.least = Infinity;
    this.underruns = 0;
    this.flowing = false;  // sound came since the last flush
    this.dry = false;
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
    const available = this.available();
    let ranDry = false;
    if (available >= left.length) {
      this.least = Math.min(this.least, available);
      this.take(left, right);
      this.flowing = true;
      this.dry = false;
      this.played += left.length;
    } else if (this.flowing) {
      this.least = 0;
      ++this.underruns;
      ranDry = !this.dry;
      this.dry = true;
    }
    if (ranDry || this.played - this.told >= this.blockFrames) {
      this.told = this.played;
      this.port.postMessage({ played: this.played, frame: currentFrame + left.length, least: this.least,
                              underruns: this.underruns });
      this.least = Infinity;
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
// posted blocks where the ring could be used). Module.veltraneFeedSound() is
// for the page to call after each turn of the show.
//
// Nothing here reads the context's outputLatency (or getOutputTimestamp):
// read from a context that plays, it hangs Firefox now and then, for good
// (its main thread waits on the sound server while it holds the lock the
// audio graph's thread waits for).
//
// Module.veltraneSound says how the sound goes and how it went: feed
// ("ring", "messages", "script-processor" or "" until the node is there),
// blocks mixed, the queue's depth in frames (ahead) and underruns (quanta the
// worklet left silent; null with the script processor, which cannot tell).
EM_JS(int, web_audio_open, (int rate, int block_frames, int ahead_frames, int start_frames, int ring_frames,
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
    const sound = {feed : "", running : false, blocks : 0, underruns : 0, node : null, written : 0, topUp : () => {}};
    Module.veltraneSound = sound;
    Module.veltraneFeedSound = () => sound.topUp();
    const wanted = globalThis.veltraneSoundFeed || "";
    const current = () => Module.veltraneSound === sound;

    function mix(frames) {
        ++sound.blocks;
        return Module["_veltrane_web_audio_mix"](frames) >> 1;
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
        };
        processor.connect(context.destination);
        sound.node = processor;
        sound.feed = "script-processor";
        sound.underruns = null;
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
        const shared_positions = positions ? new Int32Array(positions) : null;
        const deepest = ring_frames - block_frames;
        const used_seconds = 5;
        sound.ahead = start_frames;
        sound.flushed = 0;  // frames written up to the last flush, all counted as played
        const now = () => Math.round(context.currentTime * rate);
        sound.told = {played : 0, frame : now()};  // what the worklet said last, or as good as said
        sound.used = new Array(used_seconds).fill(0);  // by second, the latest first
        sound.used[0] = start_frames - block_frames;
        sound.second = Math.floor(performance.now() / 1000);

        function playedByNow() {
            if (shared_positions) {
                // The positions are 32-bit and wrap; what is queued is not.
                const queued = ((sound.written | 0) - Atomics.load(shared_positions, 1)) | 0;
                return Math.max(sound.flushed, sound.written - queued);
            }
            const since = Math.max(0, now() - sound.told.frame);
            return Math.min(sound.written, sound.told.played + since);
        }
        sound.topUp = function() {
            if (!sound.running) return;
            const played = playedByNow();
            while (sound.written - played < sound.ahead) {
                const from = mix(block_frames);
                const block = samples ? null : new Float32Array(2 * block_frames);
                for (let i = 0; i < 2 * block_frames; ++i) {
                    const value = HEAP16[from + i] / 32768;
                    if (block) block[i] = value;
                    else samples[(2 * sound.written + i) & (2 * ring_frames - 1)] = value;
                }
                sound.written += block_frames;
                if (block) node.port.postMessage(block, [block.buffer]);
                else Atomics.store(shared_positions, 0, sound.written | 0);
            }
        };
        sound.flush = function() {
            node.port.postMessage({flush : sound.written | 0});
            sound.flushed = sound.written;
            sound.told = {played : sound.written, frame : now()};
        };
        function deepen(underruns, least) {
            const used = sound.ahead - Math.min(least, sound.ahead) + 128 * (underruns - sound.underruns);
            sound.underruns = underruns;
            const second = Math.floor(performance.now() / 1000);
            const passed = Math.min(used_seconds, second - sound.second);
            for (let i = 0; i < passed; ++i) sound.used.unshift(0);
            sound.used.length = used_seconds;
            sound.second = second;
            sound.used[0] = Math.max(sound.used[0], used);
            sound.ahead = Math.min(deepest, Math.max(ahead_frames, Math.max(...sound.used) + block_frames));
        }
        node.port.onmessage = function(event) {
            const said = event.data;
            if (said.played >= sound.told.played) sound.told = {played : said.played, frame : said.frame};
            deepen(said.underruns, said.least);
            sound.topUp();
        };
        node.connect(context.destination);
        sound.node = node;
        sound.feed = shared ? "ring" : "messages";
        sound.topUp();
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
        sound.topUp();
        return;
    }
    // What is queued is not heard: the music has stopped when pause returns.
    if (sound.flush) sound.flush();
    context.suspend();
});

EM_JS(void, web_audio_close, (), {
    const sound = Module.veltraneSound;
    if (!sound) return;
    Module.veltraneSound = null;
    Module.veltraneFeedSound = null;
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
    if (!web_audio_open(rate, kBlockFrames, kAheadFrames, kStartFrames, kRingFrames, kScriptProcessorFrames,
                        kWorkletSource)) {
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
