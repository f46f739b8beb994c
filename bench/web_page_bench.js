// SPDX-License-Identifier: Zlib
// What bench/web_page_bench.sh measures of a page in a browser (through
// scripts/browser/run.sh), as one line of JSON:
//   web_page_bench.js PAGE SECONDS page
//       the time from asking for the page to its start screen, from the key
//       that starts the show to its first frame, then over SECONDS of the
//       show the frames per second and the main thread's time inside the
//       show's turns;
//   web_page_bench.js PAGE SECONDS sound FEED [BUSY_MS]
//       with the show's music fed to the browser as FEED (script-processor,
//       messages, or ring, for which the page is served cross-origin
//       isolated from the loopback interface) and the page's main thread
//       kept busy BUSY_MS milliseconds before each turn, over SECONDS of the
//       show from its seventh second on: how long after a turn of the show
//       (where the music's volume changes) the first frame mixed after it is
//       heard, on average, at the 95th percentile and at worst; the
//       underruns, counted after the feed's node the same way for every
//       feed: render quanta (128 frames) that were not the music's next
//       frames (silence, a block heard again or skipped); and the queue's
//       depth the feed kept, its own count of underruns (the worklet's; none
//       from a script processor) and the blocks it mixed.
"use strict";

const { execFileSync } = require("child_process");
const { launch, browserName } = require("../scripts/browser/browsers.js");
const { serveIsolated } = require("../scripts/browser/page.js");

const [pagePath, seconds, what, feed, busyMs = "0"] = process.argv.slice(2);

// The start screen's prompt is written when the show can start.
const kWatchStartScreen = `document.addEventListener("DOMContentLoaded", () => {
  const prompt = document.getElementById("start-prompt");
  new MutationObserver(() => {
    if (prompt.textContent.startsWith("Click")) window.startScreenAt = performance.now();
  }).observe(prompt, { childList: true, characterData: true, subtree: true });
});`;

// Wraps the page's call of a turn (the export itself, once emscripten has
// put it in place of its first wrapper) to add up the time spent inside.
const kTimeTurns = `(() => {
  const turn = Module._veltrane_show_turn;
  window.turns = { count: 0, milliseconds: 0 };
  Module._veltrane_show_turn = () => {
    const start = performance.now();
    const result = turn();
    window.turns.milliseconds += performance.now() - start;
    ++window.turns.count;
    return result;
  };
})()`;

// How the music is heard, the same way whichever way it is fed: each frame
// the page mixes carries its own number in place of the music (the mix is
// still made, and the numbers written over it), and a node after the feed's
// hears them and notes which frame each render quantum (128 frames) played,
// and when it was rendered (by the clock both threads share, Date.now(); a
// quantum rendered in a burst after another one from the same callback is
// counted from the burst's first, as the device plays them one after the
// other). The page notes when it mixed each block and when each turn of the
// show ended (a change of the music's volume is made in a turn, and heard
// from the first frame mixed after it).
const kTapSource = `
class VeltraneTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.heard = [];
    this.burst = { date: -Infinity, frame: 0 };
    this.last = { date: -Infinity, frame: 0 };
    this.port.onmessage = () => {
      this.port.postMessage(this.heard);
      this.heard = [];
    };
  }
  process(inputs) {
    const date = Date.now();
    if (date - this.last.date > 1 || currentFrame !== this.last.frame + 128) this.burst = { date, frame: currentFrame };
    this.last = { date, frame: currentFrame };
    const [left, right] = inputs[0];
    let number = 0;
    if (left) {
      const at = (i) => Math.round(left[i] * 32768) + 32768 * Math.round(right[i] * 32768);
      number = at(0);
      for (let i = 1; i < left.length && number > 0; ++i) if (at(i) !== number + i) number = -1;
    }
    this.heard.push(this.burst.date + 1000 * (currentFrame - this.burst.frame) / sampleRate, number);
    return true;
  }
}
registerProcessor("veltrane-tap", VeltraneTap);
`;

// The latency the browser says its output adds (baseLatency and
// outputLatency), read from an audio context of the page's rate made for
// that before the show. Not in Firefox: there reading it from a context that
// plays, even one of its own, hangs Firefox now and then for good (its
// content process's main thread waits for the answer from the parent's sound
// server, whose thread waits for the PulseAudio main loop's lock, held by the
// main loop's thread while it waits for the content process's audio graph,
// which waits for the main thread). There the output's latency comes from the
// sound server it plays to (scripts/browser/run.sh gives Firefox one of its
// own): what PulseAudio counts for the browser's stream, its buffer and its
// sink's latency, the figure the browser would say.
const kOutputLatency = `(async () => {
  const context = new AudioContext({ sampleRate: 44100 });
  await context.resume();
  await new Promise((resolve) => setTimeout(resolve, 300));
  const latency = (context.baseLatency || 0) + (context.outputLatency || 0);
  await context.close();
  return latency;
})()`;

// The output latency of the one stream that plays on the sound server, in
// seconds: "Buffer Latency: N usec" and "Sink Latency: N usec" of pactl's
// sink input.
function soundServerLatency() {
  const listing = execFileSync("timeout", ["10", "pactl", "list", "sink-inputs"], { encoding: "utf8" });
  const usec = (name) => {
    const found = [...listing.matchAll(new RegExp(`^\\s*${name} Latency: (\\d+) usec`, "gm"))];
    if (found.length !== 1) throw new Error(`the sound server has ${found.length} streams, not one:\n${listing}`);
    return Number(found[0][1]);
  };
  return (usec("Buffer") + usec("Sink")) / 1e6;
}

// Keeps the page's main thread busy before each turn.
const kBusy = `(() => {
  const turn = Module._veltrane_show_turn;
  Module._veltrane_show_turn = () => {
    for (const start = performance.now(); performance.now() - start < ${Number(busyMs)};);
    return turn();
  };
})()`;

// The listening node's module is loaded once the music plays: loaded into the
// page's context before the show, it made Firefox's script processor some
// 150 ms later.
const kListen = `(async () => {
  const context = Module.veltraneAudio, sound = Module.veltraneSound;
  await context.audioWorklet.addModule("data:text/javascript," + encodeURIComponent(${JSON.stringify(kTapSource)}));
  const tap = new AudioWorkletNode(context, "veltrane-tap", { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
                                                              channelCount: 2, channelCountMode: "explicit" });
  tap.connect(context.destination);
  const heard = (window.heard = { mixed: [], turns: [], ahead: [], tap, underruns: sound.underruns, blocks: sound.blocks });
  let next = 1;
  const mix = Module._veltrane_web_audio_mix;
  Module._veltrane_web_audio_mix = (frames) => {
    const samples = mix(frames);
    heard.mixed.push(performance.now(), next);
    for (let i = 0; i < frames; ++i, ++next) {
      HEAP16[(samples >> 1) + 2 * i] = next & 0x7fff;
      HEAP16[(samples >> 1) + 2 * i + 1] = (next >> 15) & 0x7fff;
    }
    return samples;
  };
  const turn = Module._veltrane_show_turn;
  Module._veltrane_show_turn = () => {
    const result = turn();
    heard.turns.push(performance.now(), Date.now());
    if (sound.ahead !== undefined) heard.ahead.push(sound.ahead);
    return result;
  };
  sound.node.connect(tap);
  return true;
})()`;

// What the node after the feed heard, once the page has it.
const kHeard = `new Promise((resolve) => {
  heard.tap.port.onmessage = (event) => resolve({ quanta: event.data, mixed: heard.mixed, turns: heard.turns,
    ahead: heard.ahead, rate: Module.veltraneAudio.sampleRate, underruns: heard.underruns === null ? null : Module.veltraneSound.underruns - heard.underruns, blocks: Module.veltraneSound.blocks - heard.blocks });
  heard.tap.port.postMessage("report");
})`;

// From what the page and the node noted: the volume-change latency (from
// the end of each turn to when the first frame mixed after it was first
// rendered, and the output's latency on top), on average, at the 95th
// percentile and at worst; the underruns: quanta that were not the music's
// next frames after the quantum before (silence, a block heard again, a
// block skipped), counted from the first quantum of numbered frames.
function hearing({ quanta, mixed, turns, ahead, rate, underruns, blocks }, outputLatency) {
  const heardAt = new Map();  // first frame of each quantum heard: when it was first rendered
  let quantaHeard = 0, glitches = 0, expected = 0;
  for (let i = 0; i < quanta.length; i += 2) {
    const [date, number] = [quanta[i], quanta[i + 1]];
    if (expected === 0 && number <= 0) continue;
    ++quantaHeard;
    if (number > 0 && !heardAt.has(number)) heardAt.set(number, date);
    if (expected !== 0 && number !== expected) ++glitches;
    if (number > 0) expected = number + 128;
  }
  const firsts = [...heardAt.keys()].sort((a, b) => a - b);
  const whenHeard = (number) => {  // the first frame heard from that one on
    let low = 0, high = firsts.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (firsts[middle] + 127 < number) low = middle + 1;
      else high = middle;
    }
    if (low === firsts.length) return undefined;
    const first = firsts[low];
    return heardAt.get(first) + 1000 * Math.max(0, number - first) / rate + 1000 * outputLatency;
  };
  const latencies = [];
  let block = 0;
  for (let i = 0; i < turns.length; i += 2) {
    while (block < mixed.length && mixed[block] < turns[i]) block += 2;
    if (block >= mixed.length) break;
    const at = whenHeard(mixed[block + 1]);
    if (at !== undefined) latencies.push(at - turns[i + 1]);
  }
  latencies.sort((a, b) => a - b);
  const mean = latencies.reduce((sum, value) => sum + value, 0) / latencies.length;
  return {
    latencyMs: mean, p95Ms: latencies[Math.floor(0.95 * (latencies.length - 1))], worstMs: latencies[latencies.length - 1],
    outputLatencyMs: 1000 * outputLatency, toOutputMs: mean - 1000 * outputLatency, underruns: glitches, quanta: quantaHeard, turns: latencies.length,
    queueMs: ahead.length ? 1000 * ahead.reduce((sum, value) => sum + value, 0) / ahead.length / rate : 0,
    feedUnderruns: underruns, blocks,
  };
}

const kFeeds = ["script-processor", "messages", "ring"];

function pause(page, milliseconds) {
  return page.evaluate(`new Promise((resolve) => setTimeout(resolve, ${milliseconds}))`, milliseconds + 60000);
}

async function measurePage(browser) {
  const page = await browser.open(pagePath, { onNewDocument: kWatchStartScreen });
  await page.until("page.state === 'ready' && window.startScreenAt !== undefined", { intervalMs: 10 });
  const startScreen = await page.evaluate("window.startScreenAt");

  const pressed = Date.now();
  await page.press("Enter");
  // One call starts the show, the next is its first turn, which draws the first frame.
  await page.until("page.calls >= 2", { intervalMs: 2, timeoutMs: 60000 });
  const firstFrame = Date.now() - pressed;
  await page.until("page.calls >= 4", { timeoutMs: 60000 });

  await page.evaluate(kTimeTurns);
  const started = Date.now();
  await pause(page, 1000 * Number(seconds));
  const turns = await page.evaluate("window.turns");
  const elapsed = (Date.now() - started) / 1000;
  return { startScreenMs: Math.round(startScreen), firstFrameMs: firstFrame, fps: turns.count / elapsed,
           turnMs: turns.milliseconds / turns.count };
}

async function measureSound(browser) {
  if (!kFeeds.includes(feed)) throw new Error(`no feed named ${feed}: ${kFeeds.join(", ")}`);
  const served = feed === "ring" ? await serveIsolated(pagePath) : null;
  try {
    const page = await browser.open(served ? served.url : pagePath,
                                    { onNewDocument: `globalThis.veltraneSoundFeed = "${feed}";` });
    await page.until("page.state === 'ready'");
    const fromSoundServer = browserName() === "firefox";
    let outputLatency = fromSoundServer ? 0 : await page.evaluate(kOutputLatency);
    await page.press("Enter");
    await page.until("page.state === 'running' && Module.veltraneSound && Module.veltraneSound.blocks > 20",
                     { what: "the music playing", timeoutMs: 60000 });
    const fed = await page.evaluate("Module.veltraneSound.feed");
    if (fed !== feed) throw new Error(`the music went as ${fed}, not ${feed}`);
    if (Number(busyMs) > 0) await page.evaluate(kBusy);
    // The worklet's first five seconds have a deeper queue, on purpose.
    await page.until("Module.veltraneAudio.currentTime > 6", { what: "six seconds of music", timeoutMs: 60000 });
    await page.evaluate(kListen);
    await pause(page, 1000 * Number(seconds));
    if (fromSoundServer) outputLatency = soundServerLatency();
    return { feed, ...hearing(await page.evaluate(kHeard), outputLatency) };
  } finally {
    if (served) served.close();
  }
}

async function run() {
  const browser = launch();
  try {
    console.log(JSON.stringify(what === "sound" ? await measureSound(browser) : await measurePage(browser)));
  } finally {
    await browser.close();
  }
}

run().catch((error) => {
  console.error(`web_page_bench: ${error.message}`);
  process.exitCode = 1;
});
