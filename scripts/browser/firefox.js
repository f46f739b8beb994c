// SPDX-License-Identifier: Zlib
// Firefox (Debian's firefox-esr) driven through WebDriver BiDi, the protocol
// of its remote agent, over a WebSocket (Debian's node-ws). The agent listens
// on the loopback interface only, on a port the system picks, which Firefox
// says on stderr. Firefox runs on the X server it is given (DISPLAY): headless,
// it has no WebGL 2 here.
"use strict";

const fs = require("fs");
const path = require("path");
const WebSocket = require("ws");
const { BrowserProcess, runFolders } = require("./browser_process.js");
const { Page, pageUrl } = require("./page.js");

// Written to the new profile: no first-run pages, no update or data
// reporting, and fullscreen at once with no notice over the page, also where
// Firefox does not take the agent's input for the viewer's own. The remote
// agent adds what automation needs beyond these.
const kPreferences = {
  "browser.shell.checkDefaultBrowser": false,
  "browser.startup.homepage_override.mstone": "ignore",
  "browser.aboutwelcome.enabled": false,
  "datareporting.policy.dataSubmissionEnabled": false,
  "toolkit.telemetry.reportingpolicy.firstRun": false,
  "app.update.disabledForTesting": true,
  "full-screen-api.warning.timeout": 0,
  "full-screen-api.allow-trusted-requests-only": false,
  "full-screen-api.transition-duration.enter": "0 0",
  "full-screen-api.transition-duration.leave": "0 0",
  "media.autoplay.default": 0,
};

// The keys of the WebDriver key table that a test presses.
const kKeyValues = {
  Enter: "\uE007", Escape: "\uE00C", Control: "\uE009", Alt: "\uE00A", Shift: "\uE008", Meta: "\uE03D",
};

// A value as WebDriver BiDi serializes it, as plain JavaScript.
function valueOf(remote) {
  switch (remote.type) {
    case "undefined": return undefined;
    case "null": return null;
    case "string": case "boolean": return remote.value;
    case "number": return typeof remote.value === "number" ? remote.value : Number(remote.value);
    case "bigint": return BigInt(remote.value);
    case "array": return remote.value.map(valueOf);
    case "object": return Object.fromEntries(remote.value.map(([key, value]) => [key, valueOf(value)]));
    default: throw new Error(`the page gave a ${remote.type}, which this driver does not read`);
  }
}

class Firefox extends BrowserProcess {
  constructor({ commandTimeoutMs = 60000, windowSize = "1024,768" } = {}) {
    const { profile } = runFolders();
    fs.writeFileSync(path.join(profile, "user.js"),
                     Object.entries(kPreferences).map(([name, value]) => `user_pref("${name}", ${JSON.stringify(value)});\n`).join(""));
    const [width, height] = windowSize.split(",");
    const flags = ["--profile", profile, "--no-remote", "--new-instance", "--remote-debugging-port=0",
                   "--width", width, "--height", height, "about:blank"];
    super("firefox", process.env.VELTRANE_FIREFOX || "firefox-esr", flags, ["ignore", "ignore", "pipe"], commandTimeoutMs);
    this.connected = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`firefox's remote agent did not start within ${commandTimeoutMs / 1000} s:\n${this.stderr}`)),
                               commandTimeoutMs);
      this.process.stderr.on("data", () => {
        const listening = /WebDriver BiDi listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(this.stderr);
        if (!listening || this.socket) return;
        clearTimeout(timer);
        this.connect(`${listening[1]}/session`).then(resolve, reject);
      });
      this.exitPromise.then(() => reject(new Error(`firefox exited before its remote agent started:\n${this.stderr}`)));
    });
    this.connected.catch(() => {});
  }

  async connect(address) {
    this.socket = new WebSocket(address);
    await new Promise((resolve, reject) => {
      this.socket.once("open", resolve);
      this.socket.once("error", reject);
    });
    this.socket.on("message", (data) => this.receive(data));
    this.socket.on("close", () => this.failAll(new Error("firefox closed its connection")));
    await this.send("session.new", { capabilities: {} });
    await this.send("session.subscribe", { events: ["log.entryAdded"] });
  }

  receive(data) {
    const message = JSON.parse(data);
    if (message.id !== undefined) {
      this.answer(message.id, message.type === "error" && `${message.error}: ${message.message}`, message.result);
    } else if (message.method === "log.entryAdded" && message.params.level === "error") {
      // What the page says on its console goes to stderr, to tell why it failed.
      process.stderr.write(`firefox: ${message.params.text}\n`);
    }
  }

  send(method, params = {}, timeoutMs = this.commandTimeoutMs) {
    return this.request(method, (id) => this.socket.send(JSON.stringify({ id, method, params })), timeoutMs);
  }

  // Opens the page in the browser's first tab. A script given as
  // onNewDocument runs in the page before its own.
  async open(page, { loadTimeoutMs = 60000, onNewDocument = "" } = {}) {
    await this.connected;
    const { contexts } = await this.send("browsingContext.getTree", {});
    if (contexts.length === 0) throw new Error("firefox opened no tab");
    const tab = new FirefoxPage(this, contexts[0].context);
    if (onNewDocument) await tab.addScript(onNewDocument);
    await this.send("browsingContext.navigate", { context: tab.context, url: pageUrl(page), wait: "complete" }, loadTimeoutMs);
    return tab;
  }

  askToClose(timeoutMs) {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) this.send("browser.close", {}, timeoutMs).catch(() => {});
  }
}

class FirefoxPage extends Page {
  constructor(browser, context) {
    super();
    this.browser = browser;
    this.context = context;
  }

  send(method, params = {}, timeoutMs = undefined) {
    return this.browser.send(method, { context: this.context, ...params }, timeoutMs);
  }

  async evaluate(expression, timeoutMs = undefined) {
    const answer = await this.browser.send("script.evaluate", {
      expression, target: { context: this.context }, awaitPromise: true, resultOwnership: "none",
      serializationOptions: { maxObjectDepth: 20 },
    }, timeoutMs);
    if (answer.type === "exception") throw new Error(`in the page: ${answer.exceptionDetails.text}`);
    return valueOf(answer.result);
  }

  async screenshot() {
    const { data } = await this.send("browsingContext.captureScreenshot");
    return Buffer.from(data, "base64");
  }

  // Firefox's remote agent emulates no touch screen: touch is only asked of
  // Chromium.
  async setViewport({ width, height, touch = false, ratio = 1 }) {
    if (touch) throw new Error("this driver cannot make firefox a touch screen");
    await this.send("browsingContext.setViewport", { viewport: { width, height }, devicePixelRatio: ratio });
  }

  async press(key) {
    Page.checkKey(key);
    const value = kKeyValues[key] || key;
    await this.send("input.performActions", {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }],
    });
  }

  async pointer(pointerType, x, y) {
    await this.send("input.performActions", {
      actions: [{
        type: "pointer", id: pointerType, parameters: { pointerType },
        actions: [{ type: "pointerMove", x, y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
      }],
    });
  }

  click(x, y) { return this.pointer("mouse", x, y); }
  tap(x, y) { return this.pointer("touch", x, y); }

  async addScript(script) {
    await this.browser.send("script.addPreloadScript", { functionDeclaration: `() => { ${script}\n}` });
  }

  async reloadWith(script) {
    await this.addScript(script);
    await this.send("browsingContext.reload", { wait: "complete" });
  }
}

module.exports = { Firefox };
