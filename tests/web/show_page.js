// SPDX-License-Identifier: Zlib
// The show's page in a browser (through scripts/browser/run.sh), with the
// recording device in place of WebGL (veltrane-show-test.html): the start
// screen, Enter starts the show and its music (played by an audio worklet,
// the blocks posted to it from a page on disk), Escape ends it about ten
// seconds later on the ended screen, it plays again, leaving fullscreen counts
// as Escape, a hidden page ends the show at once, and without Web Audio the
// show says so and runs silent; served cross-origin isolated, the worklet
// reads the music from a ring of shared memory; a main thread that comes
// late gets a deeper queue, and a shallower one again once it comes in time.
// Screenshots go to OUT_DIR.
//
// usage: show_page.js PAGE OUT_DIR
"use strict";

const { launch, browserName } = require("../../scripts/browser/browsers.js");
const { serveIsolated } = require("../../scripts/browser/page.js");
const { PageTest } = require("./page_test.js");

const [pagePath, outDir] = process.argv.slice(2);
const test = new PageTest("show page", outDir);
const check = test.check.bind(test);
const screenshot = test.screenshot.bind(test);

// Counts the music's blocks and whether any held sound.
const kListenToMusic = `(() => {
  const music = (window.music = { blocks: 0, loud: 0 });
  Module._veltrane_web_audio_mix(0);  // emscripten swaps its first wrapper for the export on the first call
  const mix = Module._veltrane_web_audio_mix;
  Module._veltrane_web_audio_mix = (frames) => {
    const samples = mix(frames);
    ++music.blocks;
    for (let i = 0; i < 2 * frames; ++i) if (HEAP16[(samples >> 1) + i] !== 0) { ++music.loud; break; }
    return samples;
  };
  return true;
})()`;

async function waitForMusic(page) {
  await page.evaluate("music.blocks = 0, music.loud = 0");
  await page.until("music.loud >= 3", { what: "three blocks of music", timeoutMs: 20000 });
}

function milliseconds(frames) {
  return Math.round(1000 * frames / 44100);
}

async function seconds(page, until, options) {
  const start = Date.now();
  await page.until(until, options);
  return (Date.now() - start) / 1000;
}

async function run() {
  const browser = launch();
  try {
    const opened = Date.now();
    const page = await browser.open(pagePath);
    await page.until("page.state === 'ready'", { what: "the start screen" });
    console.log(`start screen ${Date.now() - opened} ms after the page was asked for`);
    await screenshot(page, "start");
    check(await page.evaluate("document.getElementById('start-prompt').textContent") ===
          "Click or press Enter to start", "the start screen asks for a click or Enter");
    await page.evaluate(kListenToMusic);

    await page.press("Enter");
    await page.until("page.state === 'running'", { what: "the show running" });
    await waitForMusic(page);
    check(true, "Enter starts the show and its music");
    const feed = await page.evaluate("Module.veltraneSound.feed");
    check(feed === "messages", `from disk, the music goes to an audio worklet in posted blocks (${feed})`);
    const turns = await page.evaluate("page.calls");
    await page.until(`page.calls > ${turns} + 5`, { what: "five more turns of the show" });
    check(true, "the show runs turn after turn");

    const before = await page.evaluate("({ underruns: Module.veltraneSound.underruns, ahead: Module.veltraneSound.ahead })");
    console.log(`the worklet's queue: ${milliseconds(before.ahead)} ms deep, ${before.underruns} underruns until now`);

    // A main thread that comes 200 ms late: the worklet runs dry and says so,
    // its queue is made deep enough for that, and the music goes on; with the
    // main thread in time again, a few seconds later the queue is shallow again.
    await page.evaluate("for (const start = performance.now(); performance.now() - start < 200;); true");
    await page.until("Module.veltraneSound.ahead > 0.15 * 44100", { what: "a deeper queue after the main thread came late" });
    const late = await page.evaluate("({ underruns: Module.veltraneSound.underruns, ahead: Module.veltraneSound.ahead })");
    check(late.underruns > before.underruns, `the worklet ran dry while the main thread came 200 ms late, and said so ` +
          `(${late.underruns - before.underruns} quanta)`);
    await waitForMusic(page);
    check(true, `its queue was made deeper (${milliseconds(late.ahead)} ms), and the music goes on`);
    await page.until(`Module.veltraneSound.ahead < ${late.ahead / 2}`, { what: "a shallower queue again", timeoutMs: 20000 });
    check(true, `with the main thread in time again, the queue is shallower again ` +
          `(${await page.evaluate("Math.round(1000 * Module.veltraneSound.ahead / 44100)")} ms)`);
    await page.press("Escape");
    const fade = await seconds(page, "page.state === 'ended'", { what: "the end after Escape", timeoutMs: 30000 });
    check(fade > 9 && fade < 14, `Escape ends the show after its closing sequence (${fade.toFixed(1)} s)`);
    check(await page.evaluate("page.endedMessage.hidden"), "a normal end shows no message");
    await screenshot(page, "ended");

    // Again, from the ended screen; this time leaving fullscreen is the Escape
    // (Firefox, on an X server with no window manager, never gets to
    // fullscreen: there Escape ends it).
    await page.click(300, 300);
    await page.until("page.state === 'running'", { what: "the show running again" });
    await waitForMusic(page);
    check(true, "a click on the ended screen plays the show again, with its music");
    if (browserName() === "chromium") {
      await page.until("document.fullscreenElement !== null", { what: "fullscreen", timeoutMs: 10000 });
      await page.evaluate("document.exitFullscreen()");
    } else {
      await page.press("Escape");
    }
    const left = await seconds(page, "page.state === 'ended'", { what: "the end after fullscreen left", timeoutMs: 30000 });
    if (browserName() === "chromium") check(left > 9 && left < 14, `leaving fullscreen counts as Escape (ended ${left.toFixed(1)} s later)`);

    // A hidden page is the desktop's "switched away": the show ends at once.
    await page.press("Enter");
    await page.until("page.state === 'running'", { what: "the show running a third time" });
    await waitForMusic(page);
    await page.evaluate(`Object.defineProperty(document, "hidden", { value: true, configurable: true });
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));`);
    const hidden = await seconds(page, "page.state === 'ended'", { what: "the end when hidden", timeoutMs: 10000 });
    check(hidden < 1, `a hidden page ends the show at once (${(1000 * hidden).toFixed(0)} ms)`);

    // Without Web Audio the show says so, and runs silent.
    await page.reloadWith("delete window.AudioContext; delete window.webkitAudioContext;");
    await page.until("page.state === 'ready'", { what: "the start screen without Web Audio" });
    await page.press("Enter");
    await page.until("page.state === 'running' && page.calls > 30", { what: "the show running silent" });
    check(await page.evaluate("page.notice.textContent") === "Dunmarrow: Error during initialization of FMOD",
          "without Web Audio the page says so and the show runs on");
    await screenshot(page, "silent");
  } finally {
    await browser.close();
  }

  // Served cross-origin isolated, in a browser of its own (the one above
  // keeps its page's scripts): the ring of shared memory.
  const served = await serveIsolated(pagePath);
  const isolated = launch();
  try {
    const page = await isolated.open(served.url);
    await page.until("page.state === 'ready'", { what: "the start screen, served" });
    await page.evaluate(kListenToMusic);
    await page.press("Enter");
    await waitForMusic(page);
    const feed = await page.evaluate("crossOriginIsolated && Module.veltraneSound.feed");
    check(feed === "ring", `served cross-origin isolated, the worklet reads the music from a ring of shared memory (${feed})`);
  } finally {
    served.close();
    await isolated.close();
  }
}

test.finish(run());
