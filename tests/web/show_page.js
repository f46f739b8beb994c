// The show's page in headless Chromium (through scripts/browser/run.sh), with
// the recording device in place of WebGL (veltrane-show-test.html): the start
// screen, a key starts the show and its music, Escape ends it about ten
// seconds later on the ended screen, it plays again, leaving fullscreen counts
// as Escape, a hidden page ends the show at once, and without Web Audio the
// show says so and runs silent. Also measures how long a change of the music
// takes to be heard. Screenshots go to OUT_DIR.
//
// usage: show_page.js PAGE OUT_DIR
"use strict";

const { Chromium } = require("../../scripts/browser/chromium.js");
const { PageTest, press, reloadWith } = require("./page_test.js");

const [pagePath, outDir] = process.argv.slice(2);
const test = new PageTest("show page", outDir);
const check = test.check.bind(test);
const screenshot = test.screenshot.bind(test);

// Counts the music's blocks and whether any held sound, and how far ahead
// of the moment it is heard each block is mixed.
const kListenToMusic = `(() => {
  const music = (window.music = { blocks: 0, loud: 0, aheadSeconds: [] });
  Module._veltrane_web_audio_mix(0);  // emscripten swaps its first wrapper for the export on the first call
  const mix = Module._veltrane_web_audio_mix;
  Module._veltrane_web_audio_mix = (frames) => {
    const samples = mix(frames);
    ++music.blocks;
    music.blockFrames = frames;
    for (let i = 0; i < 2 * frames; ++i) if (HEAP16[(samples >> 1) + i] !== 0) { ++music.loud; break; }
    return samples;
  };
  Module.veltraneAudioBlock = (playbackTime, context) => {
    music.aheadSeconds.push(playbackTime - context.currentTime + (context.outputLatency || 0));
  };
  return true;
})()`;

async function waitForMusic(page) {
  await page.evaluate("music.blocks = 0, music.loud = 0");
  await page.until("music.loud >= 3", { what: "three blocks of music", timeoutMs: 20000 });
}

async function seconds(page, until, options) {
  const start = Date.now();
  await page.until(until, options);
  return (Date.now() - start) / 1000;
}

async function run() {
  const browser = new Chromium();
  try {
    const opened = Date.now();
    const page = await browser.open(pagePath);
    await page.until("page.state === 'ready'", { what: "the start screen" });
    console.log(`start screen ${Date.now() - opened} ms after the page was asked for`);
    await screenshot(page, "start");
    check(await page.evaluate("document.getElementById('start-prompt').textContent") ===
          "Click or press a key to start", "the start screen asks for a click or a key");
    await page.evaluate(kListenToMusic);

    await press(page, "a", "KeyA", 65);
    await page.until("page.state === 'running'", { what: "the show running" });
    await waitForMusic(page);
    check(true, "a key starts the show and its music");
    const turns = await page.evaluate("page.calls");
    await new Promise((resolve) => setTimeout(resolve, 500));
    check(await page.evaluate(`page.calls > ${turns} + 5`), "the show runs turn after turn");

    await press(page, "Escape", "Escape", 27);
    const fade = await seconds(page, "page.state === 'ended'", { what: "the end after Escape", timeoutMs: 30000 });
    check(fade > 9 && fade < 14, `Escape ends the show after its closing sequence (${fade.toFixed(1)} s)`);
    check(await page.evaluate("page.endedMessage.hidden"), "a normal end shows no message");
    await screenshot(page, "ended");

    // Again, from the ended screen; this time leaving fullscreen is the Escape.
    await page.send("Input.dispatchMouseEvent", { type: "mousePressed", x: 300, y: 300, button: "left", clickCount: 1 });
    await page.send("Input.dispatchMouseEvent", { type: "mouseReleased", x: 300, y: 300, button: "left", clickCount: 1 });
    await page.until("page.state === 'running'", { what: "the show running again" });
    await waitForMusic(page);
    check(true, "a click on the ended screen plays the show again, with its music");
    await page.until("document.fullscreenElement !== null", { what: "fullscreen", timeoutMs: 10000 });
    await page.evaluate("document.exitFullscreen()");
    const left = await seconds(page, "page.state === 'ended'", { what: "the end after fullscreen left", timeoutMs: 30000 });
    check(left > 9 && left < 14, `leaving fullscreen counts as Escape (ended ${left.toFixed(1)} s later)`);

    const ahead = await page.evaluate("music.aheadSeconds");
    const blockSeconds = (await page.evaluate("music.blockFrames")) / 44100;
    const mean = ahead.reduce((sum, value) => sum + value, 0) / ahead.length;
    console.log(`volume-change latency: ${(1000 * (mean + blockSeconds / 2)).toFixed(0)} ms on average ` +
                `(the next block is mixed ${(500 * blockSeconds).toFixed(0)} ms later on average, and played ` +
                `${(1000 * mean).toFixed(0)} ms after it is mixed; ${ahead.length} blocks)`);

    // A hidden page is the desktop's "switched away": the show ends at once.
    await press(page, "a", "KeyA", 65);
    await page.until("page.state === 'running'", { what: "the show running a third time" });
    await waitForMusic(page);
    await page.evaluate(`Object.defineProperty(document, "hidden", { value: true, configurable: true });
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));`);
    const hidden = await seconds(page, "page.state === 'ended'", { what: "the end when hidden", timeoutMs: 10000 });
    check(hidden < 1, `a hidden page ends the show at once (${(1000 * hidden).toFixed(0)} ms)`);

    // Without Web Audio the show says so, and runs silent.
    await reloadWith(browser, page, "delete window.AudioContext; delete window.webkitAudioContext;");
    await page.until("page.state === 'ready'", { what: "the start screen without Web Audio" });
    await press(page, "a", "KeyA", 65);
    await page.until("page.state === 'running' && page.calls > 30", { what: "the show running silent" });
    check(await page.evaluate("page.notice.textContent") === "Dunmarrow: Error during initialization of FMOD",
          "without Web Audio the page says so and the show runs on");
    await screenshot(page, "silent");
  } finally {
    await browser.close();
  }
}

test.finish(run());
