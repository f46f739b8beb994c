// What the tests of the show's pages share (tests/web/show_page.js and
// show_in_browser.js): their checks, keys, screenshots and reloads, and how
// a run ends.
"use strict";

const fs = require("fs");
const path = require("path");

class PageTest {
  constructor(name, outDir) {
    this.name = name;
    this.outDir = outDir;
    this.failures = 0;
    fs.mkdirSync(outDir, { recursive: true });
  }

  check(condition, what) {
    console.log(`${condition ? "ok" : "FAIL"}: ${what}`);
    if (!condition) ++this.failures;
  }

  // Writes OUT_DIR/NAME.png and returns its bytes.
  async screenshot(page, name) {
    const { data } = await page.send("Page.captureScreenshot", { format: "png" });
    const png = Buffer.from(data, "base64");
    fs.writeFileSync(path.join(this.outDir, `${name}.png`), png);
    return png;
  }

  // Runs the test's steps and sets the exit status: 0 when every check passed.
  finish(steps) {
    steps.then(
      () => {
        console.log(this.failures === 0 ? `${this.name}: all passed` : `${this.failures} failed`);
        process.exitCode = this.failures === 0 ? 0 : 1;
      },
      (error) => {
        console.log(`FAIL: ${error.message}`);
        process.exitCode = 1;
      });
  }
}

async function press(page, key, code, keyCode) {
  for (const type of ["keyDown", "keyUp"])
    await page.send("Input.dispatchKeyEvent", { type, key, code, windowsVirtualKeyCode: keyCode });
}

// Loads the page again with the script run before its own.
async function reloadWith(browser, page, script) {
  await page.send("Page.addScriptToEvaluateOnNewDocument", { source: script });
  const reloaded = browser.waitFor("Page.loadEventFired", { sessionId: page.id });
  await page.send("Page.reload");
  await reloaded;
}

module.exports = { PageTest, press, reloadWith };
