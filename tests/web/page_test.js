// SPDX-License-Identifier: Zlib
// What the tests of the show's pages share (tests/web/show_page.js and
// show_in_browser.js): their checks, screenshots, and how a run ends.
"use strict";

const fs = require("fs");
const path = require("path");
const { browserName } = require("../../scripts/browser/browsers.js");

class PageTest {
  constructor(name, outDir) {
    this.name = `${name} (${browserName()})`;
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
    const png = await page.screenshot();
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

module.exports = { PageTest };
