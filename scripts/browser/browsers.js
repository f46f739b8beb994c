// SPDX-License-Identifier: Zlib
// The browser a script drives: VELTRANE_BROWSER, chromium (the default) or
// firefox, set by scripts/browser/run.sh. Both give the same calls: open(page,
// {onNewDocument}) for a page (page.js says what it offers) and close().
"use strict";

const { Chromium } = require("./chromium.js");
const { Firefox } = require("./firefox.js");
const { pageUrl } = require("./page.js");

const kBrowsers = { chromium: Chromium, firefox: Firefox };

function browserName() {
  return process.env.VELTRANE_BROWSER || "chromium";
}

function launch(options = {}) {
  const Browser = kBrowsers[browserName()];
  if (!Browser) throw new Error(`no browser named ${browserName()}: chromium or firefox`);
  return new Browser(options);
}

module.exports = { launch, browserName, pageUrl };
