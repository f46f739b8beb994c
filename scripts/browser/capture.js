// SPDX-License-Identifier: Zlib
// The driver of scripts/browser-capture.sh: runs the capture page in the
// browser run.sh chose with veltrane-capture's options and writes what it makes
// (PNG frames, the WAV) to the files those options name.
//
// The page's side (window.veltraneCapture):
//   start(args)              runs the capture with these arguments; returns at once
//   poll()                   {ended, status, stdout, stderr, files: [{path, size}]}: the text
//                            written since the last poll, and the files finished and not yet
//                            removed (the WAV only once the capture has ended)
//   read(path, offset, n)    up to n bytes of a file from offset, base64
//   remove(path)             forgets a file the driver has taken
// In the page, frames are written to /capture/frames and the music to
// /capture/music.wav. Files come over in pieces: one large reply of the
// browser's may never arrive.
//
// usage (through scripts/browser/run.sh): capture.js PAGE SECONDS_ALLOWED [veltrane-capture options]
"use strict";

const fs = require("fs");
const path = require("path");
const { launch } = require("./browsers.js");

const kFramesInPage = "/capture/frames";
const kMusicInPage = "/capture/music.wav";
const kPieceBytes = 1 << 20;
const kMixRate = 44100;

function fail(message) {
  const error = new Error(message);
  error.expected = true;
  throw error;
}

// What the driver itself must know of the options; the rest goes to the
// page as it is.
function readOptions(args) {
  const options = { png: "", wav: "", fps: 60, from: 0, to: -1, pageArgs: [] };
  for (let i = 0; i < args.length; ++i) {
    const name = args[i];
    if (name === "--video") fail("--video is not available in the browser; make the video with veltrane-capture");
    if (name !== "--png" && name !== "--wav") {
      options.pageArgs.push(name);
      if (["--fps", "--from", "--to"].includes(name) && i + 1 < args.length) {
        const value = Number(args[i + 1]);
        if (name === "--fps") options.fps = value;
        else if (name === "--from") options.from = value;
        else options.to = value;
      }
      continue;
    }
    if (i + 1 >= args.length || args[i + 1] === "") fail(`${name} needs a value`);
    const value = args[++i];
    if (name === "--png") {
      options.png = value;
      options.pageArgs.push(name, kFramesInPage);
    } else {
      options.wav = value;
      options.pageArgs.push(name, kMusicInPage);
    }
  }
  return options;
}

// The first sample of frame k: round(k × rate / fps), ties to even.
function firstSampleOfFrame(frame, fps) {
  const whole = Math.floor((frame * kMixRate) / fps);
  const rest = frame * kMixRate - whole * fps;
  if (2 * rest > fps || (2 * rest === fps && whole % 2 === 1)) return whole + 1;
  return whole;
}

// Where a file of the page goes here.
function localPath(options, pagePath) {
  if (pagePath === kMusicInPage && options.wav) return options.wav;
  const name = path.posix.basename(pagePath);
  if (path.posix.dirname(pagePath) === kFramesInPage && options.png && /^frame_\d{6}\.png$/.test(name))
    return path.join(options.png, name);
  fail(`the page wrote ${pagePath}, which no option asked for`);
}

async function take(page, options, file, received) {
  const destination = localPath(options, file.path);
  const partial = `${destination}.part`;
  const out = fs.openSync(partial, "w");
  try {
    let offset = 0;
    while (offset < file.size) {
      const piece = Buffer.from(
        await page.evaluate(`veltraneCapture.read(${JSON.stringify(file.path)}, ${offset}, ${kPieceBytes})`),
        "base64");
      if (piece.length === 0) fail(`${file.path} ended after ${offset} of its ${file.size} bytes`);
      fs.writeSync(out, piece);
      offset += piece.length;
    }
    if (offset !== file.size) fail(`${file.path}: ${offset} bytes came, not ${file.size}`);
  } finally {
    fs.closeSync(out);
  }
  fs.renameSync(partial, destination);
  await page.evaluate(`veltraneCapture.remove(${JSON.stringify(file.path)})`);
  received.add(file.path);
}

// The frames and the music that a capture of so many frames must have made.
function checkEverythingArrived(options, frames, received) {
  if (options.png) {
    const last = options.to >= 0 ? Math.min(options.to, frames - 1) : frames - 1;
    for (let frame = options.from; frame <= last; ++frame) {
      const name = `frame_${String(frame).padStart(6, "0")}.png`;
      if (!received.has(`${kFramesInPage}/${name}`)) fail(`frame ${frame} (${name}) never came from the page`);
    }
  }
  if (options.wav) {
    if (!received.has(kMusicInPage)) fail("the music (the WAV) never came from the page");
    const wav = fs.readFileSync(options.wav);
    // As every output, the music holds the frames from --from to --to.
    const end = options.to >= 0 ? Math.min(options.to + 1, frames) : frames;
    const bytes = 4 * (firstSampleOfFrame(end, options.fps) - firstSampleOfFrame(options.from, options.fps));
    if (wav.length !== 44 + bytes || wav.readUInt32LE(40) !== bytes)
      fail(`${options.wav} holds ${wav.length - 44} bytes of music, not the ${bytes} of frames ${options.from} to ${end - 1}`);
  }
}

async function capture(pagePath, secondsAllowed, args) {
  const options = readOptions(args);
  if (options.png) fs.mkdirSync(options.png, { recursive: true });
  const deadline = Date.now() + secondsAllowed * 1000;
  const browser = launch();
  let status = 1;
  try {
    const page = await browser.open(pagePath);
    await page.until("typeof veltraneCapture === 'object' && veltraneCapture.ready === true",
                     { what: "its capture ready", timeoutMs: 120000 });
    await page.evaluate(`veltraneCapture.start(${JSON.stringify(options.pageArgs)})`);
    const received = new Set();
    let stdout = "";
    for (;;) {
      if (Date.now() > deadline) fail(`the capture did not end within ${secondsAllowed} s`);
      const state = await page.evaluate("veltraneCapture.poll()");
      process.stderr.write(state.stderr);
      process.stdout.write(state.stdout);
      stdout += state.stdout;
      for (const file of state.files) await take(page, options, file, received);
      if (state.ended && state.files.length === 0) {
        status = state.status;
        break;
      }
      if (state.files.length === 0) await new Promise((resolve) => setTimeout(resolve, 20));
    }
    // A run that writes files ends with its summary (--version writes none).
    if (status === 0 && (options.png || options.wav)) {
      const summary = /veltrane-capture: (\d+) frames,/.exec(stdout);
      if (!summary) fail("the page's capture ended without saying how many frames it made");
      checkEverythingArrived(options, Number(summary[1]), received);
    }
  } finally {
    await browser.close();
  }
  return status;
}

if (require.main === module) {
  const [pagePath, secondsAllowed, ...args] = process.argv.slice(2);
  capture(pagePath, Number(secondsAllowed), args).then(
    (status) => { process.exitCode = status; },
    (error) => {
      process.stderr.write(`browser-capture: ${error.expected ? error.message : error.stack}\n`);
      process.exitCode = 1;
    });
}
