// SPDX-License-Identifier: Zlib
// What a test or the capture's driver does with a page, whichever browser
// shows it (chromium.js, firefox.js): each browser's page class supplies
//   evaluate(expression, timeoutMs)  the value of a JavaScript expression in
//                                    the page (a promise is awaited); an
//                                    exception in the page is an error here
//   screenshot()                     the page's viewport as PNG bytes
//   setViewport({width, height, touch, ratio})  the page's size; touch: a
//                                    phone's screen (touch and no hover);
//                                    ratio: the screen's pixels to each of
//                                    the page's (devicePixelRatio, 1 unless given)
//   press(key)                       a key down and up: a character, or one of
//                                    the names in kKeys
//   click(x, y), tap(x, y)           with the mouse, or a finger
//   reloadWith(script)               loads the page again, with the script run
//                                    before its own
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const url = require("url");

const kKeys = ["Enter", "Escape", "Control", "Alt", "Shift", "Meta"];

// A page given by path or as a file: URL (which may carry a query).
function pageUrl(page) {
  return /^(file|https?):/.test(page) ? page : url.pathToFileURL(path.resolve(page)).href;
}

class Page {
  // Waits until the expression is true in the page, asking every interval.
  async until(expression, { timeoutMs = 60000, intervalMs = 50, what = expression } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > deadline) throw new Error(`the page did not get to ${what} within ${timeoutMs / 1000} s`);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }

  // Checked by every browser's press: a key this module does not know is the
  // caller's mistake.
  static checkKey(key) {
    if (key.length !== 1 && !kKeys.includes(key)) throw new Error(`no key named ${key}`);
  }
}

// Serves one page from the loopback interface, cross-origin isolated (as a
// host that sends these two headers does), on a port the system picks:
// returns its URL and how to stop serving it.
async function serveIsolated(file) {
  const server = http.createServer((request, response) => {
    response.writeHead(200, {
      "Content-Type": "text/html", "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp",
    });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve, reject) => server.listen(0, "127.0.0.1", resolve).once("error", reject));
  return {
    url: `http://127.0.0.1:${server.address().port}/${path.basename(file)}`,
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

module.exports = { Page, pageUrl, serveIsolated, kKeys };
