// SPDX-License-Identifier: Zlib
// The show's own page (veltrane.html), opened from disk in a browser
// (through scripts/browser/run.sh), drawing with WebGL 2: the start screen,
// which only a click, a tap, Return or Space leaves (not a modifier alone, not
// Escape); Return starts the show, and a screenshot of a 16:9 page shows its
// rays, the frame as large as the page allows with black bars beside it;
// Escape ends it about ten seconds later on the ended screen, from which
// Space plays it again (Escape does not). In Chromium, as a phone: "Tap to
// start", the name fitting a screen 390 pixels wide, a tap starts the show,
// upright the page suggests turning the phone (the frame a band between
// bars), turned it takes the whole height, and the screen is kept awake
// while the show plays. On a screen of two pixels to each of the page's
// (devicePixelRatio 2, in Chromium), the canvas's drawing buffer has the
// screen's pixels; with ?sharp the frame is drawn at its size there, its rays'
// edges steps of single pixels, where without it, on the software WebGL of
// this test, the 1024×768 frame is scaled up. Without WebGL 2 the page says
// the show's own "DirectX 8 needed". Screenshots go to OUT_DIR.
//
// usage: show_in_browser.js PAGE OUT_DIR
"use strict";

const zlib = require("zlib");
const { launch, browserName, pageUrl } = require("../../scripts/browser/browsers.js");
const { PageTest } = require("./page_test.js");

const [pagePath, outDir] = process.argv.slice(2);
const test = new PageTest("show in the browser", outDir);
const check = test.check.bind(test);

// The RGB(A) pixels of a PNG as the browsers write their screenshots: 8 bits a
// channel, not interlaced.
function decodePng(png) {
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error("a PNG this test does not read");
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      pixels[y * stride + i] = (row[i] + predicted) & 255;
    }
  }
  return { width, height, channels, pixels };
}

// Over a rectangle of the image: the brightest channel, and the share of the
// pixels in the rays' yellow.
function measure(image, left, top, width, height) {
  let brightest = 0, yellow = 0;
  for (let y = top; y < top + height; ++y) {
    for (let x = left; x < left + width; ++x) {
      const at = (y * image.width + x) * image.channels;
      const [r, g, b] = image.pixels.subarray(at, at + 3);
      brightest = Math.max(brightest, r, g, b);
      if (r > 180 && g > 140 && b < 90) ++yellow;
    }
  }
  return { brightest, yellow: yellow / (width * height) };
}

async function screenshot(page, name) {
  return decodePng(await test.screenshot(page, name));
}

// Screenshots until the rays show in the frame's rectangle with black bars
// (rectangles as [left, top, width, height]), for as long as the opening
// shutters may take on a slow machine.
async function raysOnScreen(page, name, frame, bars) {
  const deadline = Date.now() + 60000;
  let seen = "no screenshot";
  while (Date.now() < deadline) {
    if (await page.evaluate("page.state") !== "running") return `the show is ${seen}, not running`;
    const image = await screenshot(page, name);
    const inFrame = measure(image, ...frame);
    const brightest = Math.max(...bars.map((bar) => measure(image, ...bar).brightest));
    seen = `yellow ${(100 * inFrame.yellow).toFixed(1)} % of the frame, bars at most ${brightest} bright`;
    if (inFrame.yellow > 0.05 && brightest === 0) return `ok: ${seen}`;
    await page.evaluate("new Promise((resolve) => setTimeout(resolve, 500))");
  }
  return seen;
}

// The page at 1280×720: the 1024×768 frame is 960×720 in the middle, with bars
// of 160 pixels either side.
const kWide = { frame: [160, 0, 960, 720], bars: [[0, 0, 158, 720], [1122, 0, 158, 720]] };

// Records what the page asks of the screen's wake lock.
const kRecordWakeLock = `{
  const use = (window.wakeLockUse = { requested: 0, released: 0, held: 0 });
  Object.defineProperty(navigator, "wakeLock", { configurable: true, value: {
    request: async (kind) => {
      ++use.requested;
      ++use.held;
      use.kind = kind;
      return { release: async () => { ++use.released; --use.held; } };
    },
  } });
}`;

// A hidden page ends the show at once, as switching away does.
const kHidePage = `Object.defineProperty(document, "hidden", { value: true, configurable: true });
  Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
  document.dispatchEvent(new Event("visibilitychange"));`;

async function prompt(page, screen) {
  return page.evaluate(`document.getElementById("${screen}-prompt").textContent`);
}

// The show and its screens on a 16:9 page, with the keys that start it and
// those that must not.
async function onWidePage(page) {
  await page.setViewport({ width: 1280, height: 720 });
  await page.until("page.state === 'ready'", { what: "the start screen" });
  await screenshot(page, "start");
  check(await prompt(page, "start") === "Click or press Enter to start", "the start screen asks for a click or Enter");

  for (const key of ["Control", "Alt", "Shift", "Meta", "Escape", "a"]) {
    await page.press(key);
    check(await page.evaluate("page.state") === "ready", `${key} alone does not start the show`);
  }
  await page.press("Enter");
  check(await page.evaluate("page.state") === "running", "Enter starts the show");
  const rays = await raysOnScreen(page, "show", kWide.frame, kWide.bars);
  check(rays.startsWith("ok"), `the show's rays on screen, black bars beside the frame (${rays})`);

  await page.press("Escape");
  const escaped = Date.now();
  await page.until("page.state === 'ended'", { what: "the end after Escape", timeoutMs: 60000 });
  const fade = (Date.now() - escaped) / 1000;
  check(fade > 9 && fade < 20, `Escape ends the show after its closing sequence (${fade.toFixed(1)} s)`);
  check(await page.evaluate("!page.ended.hidden && page.endedMessage.hidden"), "the page says the show has ended");
  await screenshot(page, "ended");

  // Again, on the canvas's context of the first run.
  for (const key of ["Escape", "Control"]) {
    await page.press(key);
    check(await page.evaluate("page.state") === "ended", `${key} on the ended screen does not play the show again`);
  }
  await page.press(" ");
  check(await page.evaluate("page.state") === "running", "Space on the ended screen plays the show again");
  const again = await raysOnScreen(page, "show-again", kWide.frame, kWide.bars);
  check(again.startsWith("ok"), `drawn as before (${again})`);
  await page.evaluate(kHidePage);
  await page.until("page.state === 'ended'", { what: "the end when hidden", timeoutMs: 10000 });
}

// As a phone, upright (390×844: the frame 390×292 from y 276) then turned
// (844×390: the frame 520×390 from x 162).
async function onPhone(page) {
  await page.setViewport({ width: 390, height: 844, touch: true });
  await page.reloadWith(kRecordWakeLock);
  await page.until("page.state === 'ready'", { what: "the start screen on a phone" });
  check(await prompt(page, "start") === "Tap to start", "on a phone the start screen asks for a tap");
  const fits = await page.evaluate(`(() => {
    const name = document.querySelector("#start h1").getBoundingClientRect();
    return name.left >= 0 && name.right <= innerWidth && document.documentElement.scrollWidth <= innerWidth;
  })()`);
  check(fits, "the show's name fits a screen 390 pixels wide");
  await screenshot(page, "phone-start");

  await page.tap(195, 600);
  await page.until("page.state === 'running'", { what: "the show running after a tap", timeoutMs: 10000 });
  check(true, "a tap starts the show");
  check(await page.evaluate("!page.turn.hidden"), "upright, the page suggests turning the phone");
  const upright = await raysOnScreen(page, "phone-portrait", [0, 280, 390, 284], [[0, 0, 390, 270]]);
  check(upright.startsWith("ok"), `upright, the frame is a band with bars above and below (${upright})`);
  check(await page.evaluate("wakeLockUse.held === 1 && wakeLockUse.kind === 'screen'"), "the screen is kept awake while the show plays");

  await page.setViewport({ width: 844, height: 390, touch: true });
  await page.until("page.turn.hidden", { what: "no suggestion once turned", timeoutMs: 10000 });
  const turned = await raysOnScreen(page, "phone-landscape", [164, 0, 516, 390], [[0, 0, 160, 390], [684, 0, 160, 390]]);
  check(turned.startsWith("ok"), `turned, the frame takes the whole height (${turned})`);

  await page.evaluate(kHidePage);
  await page.until("page.state === 'ended'", { what: "the end when hidden", timeoutMs: 10000 });
  check(await page.evaluate("wakeLockUse.held === 0 && wakeLockUse.released === 1"), "the screen may sleep once the show has ended");
  check(await prompt(page, "ended") === "Tap to play it again", "the ended screen asks for a tap");
}

// The page at 960×540 on a screen of two pixels to each of the page's: the
// canvas's drawing buffer is 1920×1080, the frame 1440×1080 in it at (240, 0).
async function highDensity(page) {
  await page.setViewport({ width: 960, height: 540, ratio: 2 });
}

// In a part of the frame only the rays are drawn in once the shutters have
// opened (the show's pixels from (620, 756) to its bottom right corner), the
// pixels of the rays' yellow, white, black, and anything else: a blend of
// yellow and white where a frame was scaled.
function rayStrip(image) {
  const counts = { yellow: 0, white: 0, black: 0, other: 0 };
  for (let y = 1066; y < 1078; ++y) {
    for (let x = 1114; x < 1678; ++x) {
      const at = (y * image.width + x) * image.channels;
      const [r, g, b] = image.pixels.subarray(at, at + 3);
      if (r === 255 && g === 255 && b === 0) ++counts.yellow;
      else if (r === 255 && g === 255 && b === 255) ++counts.white;
      else if (r === 0 && g === 0 && b === 0) ++counts.black;
      else ++counts.other;
    }
  }
  return counts;
}

// Screenshots until the strip shows an edge of a ray and no shutter.
async function rayEdges(page, name) {
  const deadline = Date.now() + 90000;
  let counts = null;
  while (Date.now() < deadline) {
    const image = await screenshot(page, name);
    if (image.width !== 1920 || image.height !== 1080) return `a screenshot of ${image.width}x${image.height}`;
    counts = rayStrip(image);
    if (counts.yellow > 100 && counts.white > 100 && counts.black === 0) return counts;
    await page.evaluate("new Promise((resolve) => setTimeout(resolve, 300))");
  }
  return `no screenshot with an edge of a ray in the strip (last: ${JSON.stringify(counts)})`;
}

// On a screen of two pixels to each of the page's the drawing buffer follows
// the page; this browser's WebGL draws in software, so the frame is the show's
// own, scaled, unless the page's address asks for it sharp. Returns the page
// of the sharp show.
async function onDenseScreen(browser) {
  const page = await browser.open(pagePath);
  await highDensity(page);
  await page.until("page.state === 'ready'", { what: "the start screen on a dense screen" });
  await page.press("Enter");
  await page.until("Module.canvas.width === 1920 && Module.canvas.height === 1080",
                   { what: "a drawing buffer of 1920x1080 at devicePixelRatio 2" });
  const scaled = await rayEdges(page, "dpr2-software");
  check(typeof scaled === "object" && scaled.other > 0,
        `on software WebGL the 1024x768 frame is scaled to 1440x1080: its ray edges blend (${JSON.stringify(scaled)})`);
  await page.evaluate(kHidePage);
  await page.until("page.state === 'ended'", { what: "the end when hidden", timeoutMs: 10000 });

  const sharp = await browser.open(`${pageUrl(pagePath)}?sharp`);
  await highDensity(sharp);
  await sharp.until("page.state === 'ready'", { what: "the start screen of the ?sharp page" });
  await sharp.press("Enter");
  await sharp.until("page.state === 'running'", { what: "the show running sharp" });
  check(await sharp.evaluate("Module.canvas.width === 1920 && Module.canvas.height === 1080"),
        "at devicePixelRatio 2 the canvas's drawing buffer is its CSS size, 960x540, times two");
  const edges = await rayEdges(sharp, "dpr2-sharp");
  check(typeof edges === "object" && edges.other === 0,
        `with ?sharp the frame is drawn at 1440x1080: its ray edges are single-pixel steps (${JSON.stringify(edges)})`);
  await sharp.press("Escape");
  await sharp.until("page.state === 'ended'", { what: "the end of the sharp show", timeoutMs: 60000 });
  return sharp;
}

async function run() {
  const browser = launch();
  try {
    const page = await browser.open(pagePath);
    await onWidePage(page);
    if (browserName() === "chromium") await onPhone(page);

    const last = browserName() === "chromium" ? await onDenseScreen(browser) : page;

    // Without WebGL 2, the show's own message, in the page.
    await last.setViewport({ width: 1280, height: 720 });
    await last.reloadWith(`{
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === "webgl2" ? null : getContext.call(this, kind, ...rest);
      };
    }`);
    await last.until("page.state === 'ready'", { what: "the start screen without WebGL 2" });
    await last.press("Enter");
    await last.until("page.state === 'ended'", { what: "the end without WebGL 2" });
    check(await last.evaluate("!page.endedMessage.hidden && page.endedMessage.textContent") === "DirectX 8 needed",
          "without WebGL 2 the page says \"DirectX 8 needed\"");
    await screenshot(last, "no-webgl2");
  } finally {
    await browser.close();
  }
}

test.finish(run());
