// SPDX-License-Identifier: Zlib
// What bench/web_page_bench.sh measures of a page in a browser (through
// scripts/browser/run.sh), as one line of JSON:
//   web_page_bench.js PAGE SECONDS page
//       the time from asking for the page to its start screen, from the key
//       that starts the show to its first frame, then over SECONDS of the
//       show the frames per second and the main thread's time inside the
//       show's turns;
//   web_page_bench.js PAGE SECONDS sound FEED
//       over SECONDS of the show, with its music fed to the browser as FEED
//       (script-processor, messages, or ring, for which the page is served
//       cross-origin isolated from the loopback interface): how long after a
//       change of the music's volume it is heard, on average and at worst,
//       and the underruns (quanta the worklet left silent; with the script
//       processor, blocks mixed after their time to play had come).
"use strict";

const { launch } = require("../scripts/browser/browsers.js");
const { serveIsolated } = require("../scripts/browser/page.js");

const [pagePath, seconds, what, feed] = process.argv.slice(2);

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

// Each block mixed, how long before it is heard.
const kListen = `(() => {
  window.sound = { ahead: [], underruns: Module.veltraneSound.underruns, blocks: Module.veltraneSound.blocks };
  Module.veltraneAudioBlock = (seconds) => { window.sound.ahead.push(seconds); };
})()`;

const kBlockFrames = { "script-processor": 512, messages: 256, ring: 256 };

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
  if (!(feed in kBlockFrames)) throw new Error(`no feed named ${feed}: script-processor, messages or ring`);
  const served = feed === "ring" ? await serveIsolated(pagePath) : null;
  try {
    const page = await browser.open(served ? served.url : pagePath,
                                    { onNewDocument: `globalThis.veltraneSoundFeed = "${feed}";` });
    await page.until("page.state === 'ready'");
    await page.press("Enter");
    await page.until("page.state === 'running' && Module.veltraneSound && Module.veltraneSound.blocks > 20",
                     { what: "the music playing", timeoutMs: 60000 });
    const fed = await page.evaluate("Module.veltraneSound.feed");
    if (fed !== feed) throw new Error(`the music went as ${fed}, not ${feed}`);
    await page.evaluate(kListen);
    await pause(page, 1000 * Number(seconds));
    const { ahead, underruns, blocks } = await page.evaluate(`({ ahead: sound.ahead,
      underruns: Module.veltraneSound.underruns - sound.underruns, blocks: Module.veltraneSound.blocks - sound.blocks })`);
    const half = kBlockFrames[feed] / 44100 / 2;
    const mean = ahead.reduce((sum, value) => sum + value, 0) / ahead.length;
    return { feed, latencyMs: 1000 * (mean + half), worstMs: 1000 * (Math.max(...ahead) + 2 * half), underruns, blocks };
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
