// SPDX-License-Identifier: Zlib
// Headless Chromium driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe): no port is opened, so nothing listens on the
// network and no WebSocket library is needed.
"use strict";

const { BrowserProcess, runFolders } = require("./browser_process.js");
const { Page, pageUrl } = require("./page.js");

const kFlags = [
  "--headless",
  "--no-sandbox",  // the tests run as root
  "--disable-gpu",  // WebGL 2 then runs on SwiftShader, the same on every machine
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-extensions",
  "--mute-audio",
  "--autoplay-policy=no-user-gesture-required",
  "--remote-debugging-pipe",
];

class Chromium extends BrowserProcess {
  constructor({ commandTimeoutMs = 60000, extraFlags = [], windowSize = "1024,768" } = {}) {
    const { profile } = runFolders();
    const flags = [...kFlags, `--user-data-dir=${profile}`, `--window-size=${windowSize}`, ...extraFlags, "about:blank"];
    super("chromium", process.env.VELTRANE_CHROMIUM || "chromium", flags, ["ignore", "ignore", "pipe", "pipe", "pipe"],
          commandTimeoutMs);
    this.listeners = [];
    this.buffered = "";
    this.toBrowser = this.process.stdio[3];
    this.fromBrowser = this.process.stdio[4];
    this.fromBrowser.setEncoding("utf8");
    this.fromBrowser.on("data", (text) => this.receive(text));
  }

  receive(text) {
    this.buffered += text;
    let end;
    while ((end = this.buffered.indexOf("\0")) >= 0) {
      const message = JSON.parse(this.buffered.slice(0, end));
      this.buffered = this.buffered.slice(end + 1);
      if (message.id !== undefined) {
        this.answer(message.id, message.error && message.error.message, message.result);
      } else {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined, timeoutMs = this.commandTimeoutMs) {
    return this.request(method, (id) => {
      const message = { id, method, params };
      if (sessionId) message.sessionId = sessionId;
      this.toBrowser.write(JSON.stringify(message) + "\0");
    }, timeoutMs);
  }

  // The next event of that name (in the session, when given) that passes the test.
  waitFor(method, { sessionId, test = () => true, timeoutMs = this.commandTimeoutMs } = {}) {
    return new Promise((resolve, reject) => {
      const listener = (message) => {
        if (message.method !== method || (sessionId && message.sessionId !== sessionId)) return;
        if (!test(message.params)) return;
        done();
        resolve(message.params);
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`no ${method} from chromium within ${timeoutMs / 1000} s`));
      }, timeoutMs);
      const done = () => {
        clearTimeout(timer);
        this.listeners = this.listeners.filter((l) => l !== listener);
      };
      this.listeners.push(listener);
    });
  }

  // Opens the page in the browser's first tab; returns the tab's session.
  // A script given as onNewDocument runs in the page before its own.
  async open(page, { loadTimeoutMs = 60000, onNewDocument = "" } = {}) {
    const { targetInfos } = await this.send("Target.getTargets");
    const tab = targetInfos.find((target) => target.type === "page");
    if (!tab) throw new Error("chromium opened no tab");
    const { sessionId } = await this.send("Target.attachToTarget", { targetId: tab.targetId, flatten: true });
    const session = new Session(this, sessionId);
    await session.send("Page.enable");
    await session.send("Runtime.enable");
    if (onNewDocument) await session.send("Page.addScriptToEvaluateOnNewDocument", { source: onNewDocument });
    const loaded = this.waitFor("Page.loadEventFired", { sessionId, timeoutMs: loadTimeoutMs });
    const { errorText } = await session.send("Page.navigate", { url: pageUrl(page) });
    if (errorText) throw new Error(`${page} did not open: ${errorText}`);
    await loaded;
    return session;
  }

  askToClose(timeoutMs) {
    this.send("Browser.close", {}, undefined, timeoutMs).catch(() => {});
  }
}

// Key, code and Windows key code of the keys a test presses.
const kKeyCodes = {
  Enter: ["Enter", 13, "\r"], " ": ["Space", 32, " "], Escape: ["Escape", 27, ""], Control: ["ControlLeft", 17, ""],
  Alt: ["AltLeft", 18, ""], Shift: ["ShiftLeft", 16, ""], Meta: ["MetaLeft", 91, ""],
};

class Session extends Page {
  constructor(browser, id) {
    super();
    this.browser = browser;
    this.id = id;
  }

  send(method, params = {}, timeoutMs = undefined) {
    return this.browser.send(method, params, this.id, timeoutMs);
  }

  // The value of a JavaScript expression in the page (a promise is awaited);
  // an exception in the page is an error here.
  async evaluate(expression, timeoutMs = undefined) {
    const { result, exceptionDetails } = await this.send(
      "Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true }, timeoutMs);
    if (exceptionDetails) {
      const why = exceptionDetails.exception ? exceptionDetails.exception.description : exceptionDetails.text;
      throw new Error(`in the page: ${why}`);
    }
    return result.value;
  }

  async screenshot() {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    return Buffer.from(data, "base64");
  }

  async setViewport({ width, height, touch = false, ratio = 1 }) {
    await this.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: ratio, mobile: touch });
    await this.send("Emulation.setTouchEmulationEnabled", touch ? { enabled: true, maxTouchPoints: 5 } : { enabled: false });
  }

  async press(key) {
    Page.checkKey(key);
    const letter = key.length === 1 && key !== " ";
    const [code, keyCode, text] = letter ? [`Key${key.toUpperCase()}`, key.toUpperCase().charCodeAt(0), key] : kKeyCodes[key];
    await this.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, text, windowsVirtualKeyCode: keyCode });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: keyCode });
  }

  async click(x, y) {
    for (const type of ["mousePressed", "mouseReleased"])
      await this.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
  }

  async tap(x, y) {
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }

  async reloadWith(script) {
    await this.send("Page.addScriptToEvaluateOnNewDocument", { source: script });
    const reloaded = this.browser.waitFor("Page.loadEventFired", { sessionId: this.id });
    await this.send("Page.reload");
    await reloaded;
  }
}

module.exports = { Chromium, pageUrl };
