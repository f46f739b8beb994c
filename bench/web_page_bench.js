// What bench/web_page_bench.sh measures of a page in headless Chromium
// (through scripts/browser/run.sh): the time from asking for the page to its
// start screen, from the key that starts the show to its first frame, then
// over SECONDS of the show the frames per second and the main thread's time
// inside the show's turns. Prints one line of JSON.
//
// usage: web_page_bench.js PAGE SECONDS
"use strict";

const { Chromium } = require("../scripts/browser/chromium.js");

const [pagePath, seconds] = process.argv.slice(2);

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

async function run() {
  const browser = new Chromium();
  try {
    const page = await browser.open(pagePath, { onNewDocument: kWatchStartScreen });
    await page.until("page.state === 'ready' && window.startScreenAt !== undefined", { intervalMs: 10 });
    const startScreen = await page.evaluate("window.startScreenAt");

    const pressed = Date.now();
    for (const type of ["keyDown", "keyUp"])
      await page.send("Input.dispatchKeyEvent", { type, key: "a", code: "KeyA", windowsVirtualKeyCode: 65 });
    // One call starts the show, the next is its first turn, which draws the first frame.
    await page.until("page.calls >= 2", { intervalMs: 2, timeoutMs: 60000 });
    const firstFrame = Date.now() - pressed;
    await page.until("page.calls >= 4", { timeoutMs: 60000 });

    await page.evaluate(kTimeTurns);
    const started = Date.now();
    await page.evaluate(`new Promise((resolve) => setTimeout(resolve, ${1000 * Number(seconds)}))`, 120000);
    const turns = await page.evaluate("window.turns");
    const elapsed = (Date.now() - started) / 1000;
    console.log(JSON.stringify({
      startScreenMs: Math.round(startScreen),
      firstFrameMs: firstFrame,
      fps: turns.count / elapsed,
      turnMs: turns.milliseconds / turns.count,
    }));
  } finally {
    await browser.close();
  }
}

run().catch((error) => {
  console.error(`web_page_bench: ${error.message}`);
  process.exitCode = 1;
});
