// SPDX-License-Identifier: Zlib
// What the drivers of both browsers (chromium.js, firefox.js) share: the
// browser's process, started in a process group of its own and stopped by its
// process ID whatever ends this one, and commands that each have a deadline.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");

// The profile folder (new and empty) and the file where the browser's
// process ID is kept while it runs come from scripts/browser/run.sh.
function runFolders() {
  const profile = process.env.VELTRANE_BROWSER_PROFILE;
  const pidFile = process.env.VELTRANE_BROWSER_PID_FILE;
  if (!profile || !pidFile) throw new Error("run this through scripts/browser/run.sh");
  return { profile, pidFile };
}

class BrowserProcess {
  // stdio as spawn takes it, with stderr a pipe: its last lines are kept to
  // say why the browser failed.
  constructor(name, program, flags, stdio, commandTimeoutMs) {
    this.name = name;
    this.pidFile = runFolders().pidFile;
    this.commandTimeoutMs = commandTimeoutMs;
    this.nextId = 1;
    this.pending = new Map();
    this.exited = false;
    this.process = spawn(program, flags, { detached: true, stdio });
    this.pid = this.process.pid;
    fs.writeFileSync(this.pidFile, `${this.pid}\n`);
    this.stderr = "";
    this.process.stderr.setEncoding("utf8");
    this.process.stderr.on("data", (text) => { this.stderr = (this.stderr + text).slice(-4000); });
    this.exitPromise = new Promise((resolve) => this.process.on("exit", (code, signal) => {
      this.exited = true;
      this.failAll(new Error(`${name} exited (${signal || code})`));
      resolve();
    }));
    this.process.on("error", (error) => this.failAll(error));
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

  // Sends a command, written by write(id), and waits for its answer, which
  // the driver hands to answer().
  request(method, write, timeoutMs = this.commandTimeoutMs) {
    if (this.exited) return Promise.reject(new Error(`${method}: ${this.name} has exited`));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer from ${this.name} within ${timeoutMs / 1000} s`));
      }, timeoutMs);
      this.pending.set(id, { resolve, reject, timer, method });
      write(id);
    });
  }

  // The answer to a command: an error message, or its result.
  answer(id, error, result) {
    const waiting = this.pending.get(id);
    if (!waiting) return;
    this.pending.delete(id);
    clearTimeout(waiting.timer);
    if (error) waiting.reject(new Error(`${waiting.method}: ${error}`));
    else waiting.resolve(result);
  }

  failAll(error) {
    for (const waiting of this.pending.values()) {
      clearTimeout(waiting.timer);
      waiting.reject(error);
    }
    this.pending.clear();
  }

  // Asks the browser to close (askToClose, the driver's), and stops its
  // process group when it does not within the time.
  async close(timeoutMs = 10000) {
    if (!this.exited) {
      this.askToClose(timeoutMs);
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

module.exports = { BrowserProcess, runFolders };
