// Headless Chromium driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe): no port is opened, so nothing listens on the
// network and no WebSocket library is needed. Every command has a deadline,
// and the browser, started in a process group of its own, is stopped by its
// process ID.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const url = require("url");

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

// A page given by path or as a file: URL (which may carry a query).
function pageUrl(page) {
  return /^file:/.test(page) ? page : url.pathToFileURL(path.resolve(page)).href;
}

class Chromium {
  // The profile folder (new and empty) and the file where the browser's
  // process ID is kept while it runs come from scripts/browser/run.sh.
  constructor({ commandTimeoutMs = 60000, extraFlags = [], windowSize = "1024,768" } = {}) {
    const profile = process.env.VELTRANE_CHROMIUM_PROFILE;
    this.pidFile = process.env.VELTRANE_CHROMIUM_PID_FILE;
    if (!profile || !this.pidFile) throw new Error("run this through scripts/browser/run.sh");
    this.commandTimeoutMs = commandTimeoutMs;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = false;
    this.buffered = "";
    const chromium = process.env.VELTRANE_CHROMIUM || "chromium";
    const flags = [...kFlags, `--user-data-dir=${profile}`, `--window-size=${windowSize}`, ...extraFlags, "about:blank"];
    this.process = spawn(chromium, flags, { detached: true, stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    this.pid = this.process.pid;
    fs.writeFileSync(this.pidFile, `${this.pid}\n`);
    this.stderr = "";
    this.process.stderr.on("data", (data) => { this.stderr = (this.stderr + data).slice(-4000); });
    this.exitPromise = new Promise((resolve) => this.process.on("exit", (code, signal) => {
      this.exited = true;
      this.failAll(new Error(`chromium exited (${signal || code})`));
      resolve();
    }));
    this.process.on("error", (error) => this.failAll(error));
    this.toBrowser = this.process.stdio[3];
    this.fromBrowser = this.process.stdio[4];
    this.fromBrowser.setEncoding("utf8");
    this.fromBrowser.on("data", (text) => this.receive(text));
    // Whatever ends this process, the browser ends with it.
    this.onExit = () => this.killNow();
    process.on("exit", this.onExit);
    for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
      process.once(signal, () => {
        this.killNow();
        process.exit(128 + os.constants.signals[signal]);
      });
    }
  }

  receive(text) {
    this.buffered += text;
    let end;
    while ((end = this.buffered.indexOf("\0")) >= 0) {
      const message = JSON.parse(this.buffered.slice(0, end));
      this.buffered = this.buffered.slice(end + 1);
      if (message.id !== undefined) {
        const waiting = this.pending.get(message.id);
        if (!waiting) continue;
        this.pending.delete(message.id);
        clearTimeout(waiting.timer);
        if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
        else waiting.resolve(message.result);
      } else {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  failAll(error) {
    for (const waiting of this.pending.values()) {
      clearTimeout(waiting.timer);
      waiting.reject(error);
    }
    this.pending.clear();
  }

  send(method, params = {}, sessionId = undefined, timeoutMs = this.commandTimeoutMs) {
    if (this.exited) return Promise.reject(new Error(`${method}: chromium has exited`));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer from chromium within ${timeoutMs / 1000} s`));
      }, timeoutMs);
      this.pending.set(id, { resolve, reject, timer, method });
      this.toBrowser.write(JSON.stringify(message) + "\0");
    });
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

  // Asks the browser to close, and stops its process group when it does not
  // within the time.
  async close(timeoutMs = 10000) {
    if (!this.exited) {
      this.send("Browser.close", {}, undefined, timeoutMs).catch(() => {});
      let timer;
      await Promise.race([this.exitPromise, new Promise((resolve) => { timer = setTimeout(resolve, timeoutMs); })]);
      clearTimeout(timer);
    }
    this.killNow();
    fs.rmSync(this.pidFile, { force: true });
    process.removeListener("exit", this.onExit);
  }

  // The browser and every process it started share its process group.
  killNow() {
    try {
      process.kill(-this.pid, "SIGKILL");
    } catch (error) {
      if (error.code !== "ESRCH") throw error;
    }
  }
}

class Session {
  constructor(browser, id) {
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

  // Waits until the expression is true in the page, asking every interval.
  async until(expression, { timeoutMs = 60000, intervalMs = 50, what = expression } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > deadline) throw new Error(`the page did not get to ${what} within ${timeoutMs / 1000} s`);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }
}

module.exports = { Chromium, pageUrl };
