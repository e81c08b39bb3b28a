// The console in a browser: its picture, its link notice, the keys and the meters' history,
// all from the console's one WebSocket. Plain script, loaded in <head>; the rest waits for the body.
"use strict";

const kPictureView = new URLSearchParams(location.search).get("view") === "picture";
if (kPictureView) document.documentElement.classList.add("picture");

const kHistoryMs = 10 * 60 * 1000;
const kPlotEveryMs = 500;         // the graph is redrawn at most this often
const kRetryMs = [1000, 2000, 5000, 10000];
const kNoticeColour = 4;          // the strip draws the link notice in palette colour 4 (red)

// The keys that are not characters, by KeyboardEvent.key; the console knows these by name.
const kNamedKeys = new Set([
  "Enter", "Escape", "Backspace", "Tab", "Home", "End", "PageUp", "PageDown",
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Insert", "Delete",
  "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
]);

// With Alt, the console takes a key by its place on the keyboard, whatever the layout prints on
// it (a Mac's Option turns letters into other characters).
const kPlacedKeys = (() => {
  const keys = {Minus: "-", Equal: "=", BracketLeft: "[", BracketRight: "]", Semicolon: ";",
                Quote: "'", Backquote: "`", Backslash: "\\", Comma: ",", Period: ".", Slash: "/"};
  for (const c of "abcdefghijklmnopqrstuvwxyz") keys["Key" + c.toUpperCase()] = c;
  for (const c of "0123456789") keys["Digit" + c] = c;
  return keys;
})();

// Browser shortcuts left to the browser: reload, tabs and windows, the address bar, zoom,
// copy and paste, history, developer tools. In the console they would be invalid keys anyway.
const kBrowserShortcuts = new Set([
  "ctrl+r", "ctrl+shift+r", "ctrl+l", "ctrl+t", "ctrl+shift+t", "ctrl+w", "ctrl+shift+w",
  "ctrl+n", "ctrl+shift+n", "ctrl+tab", "ctrl+shift+tab", "ctrl+pageup", "ctrl+pagedown",
  "ctrl+=", "ctrl++", "ctrl+shift++", "ctrl+-", "ctrl+0", "ctrl+c", "ctrl+v", "ctrl+x",
  "ctrl+a", "ctrl+f", "ctrl+p", "ctrl+u", "ctrl+shift+i", "ctrl+shift+j", "ctrl+shift+c",
  "alt+arrowleft", "alt+arrowright", "alt+home", "alt+f4", "alt+d",
]);

// The key message for a key press, or null for a key the console has no use for (Shift alone,
// dead keys, an input method composing) and for the browser's shortcuts.
function keyMessage(event) {
  if (event.metaKey || event.isComposing) return null;
  // AltGr reports as Ctrl+Alt on some systems: it types characters, not Alt.
  const altGraph = event.getModifierState && event.getModifierState("AltGraph");
  const ctrl = event.ctrlKey && !altGraph, alt = event.altKey && !altGraph, shift = event.shiftKey;
  let key = event.key;
  if (alt && kPlacedKeys[event.code]) key = kPlacedKeys[event.code];
  if (!kNamedKeys.has(key) && [...key].length !== 1) return null;
  const chord = (ctrl ? "ctrl+" : "") + (alt ? "alt+" : "") + (shift ? "shift+" : "") + key.toLowerCase();
  if ((ctrl || alt) && kBrowserShortcuts.has(chord)) return null;
  return {type: "key", key, ctrl, alt, shift};
}

function onLoad() {
  const canvas = document.getElementById("picture");
  const notice = document.getElementById("notice");
  const keys = document.getElementById("keys");
  const status = document.getElementById("status");
  const picture = new Picture(canvas);
  const plot = kPictureView ? null : new MeterPlot(document.getElementById("plot"));
  let socket = null, retries = 0;

  function showStatus(text, lost) {
    status.textContent = text;
    status.classList.toggle("lost", lost);
    canvas.classList.toggle("lost", lost);
  }

  function onText(message) {
    switch (message.type) {
      case "hello": {
        picture.start(message.width, message.height, message.palette);
        const red = message.palette[kNoticeColour];
        if (red) notice.style.color = `rgb(${red[0]}, ${red[1]}, ${red[2]})`;
        notice.textContent = message.notice;
        if (plot) plot.start(message.history);
        retries = 0;
        showStatus("live", false);
        break;
      }
      case "notice":
        notice.textContent = message.text;
        break;
      case "point":
        if (plot) plot.add([message.t, message.s, message.po, message.swr, message.alc]);
        break;
    }
  }

  function connect() {
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    socket = new WebSocket(scheme + location.host + "/ws");
    socket.binaryType = "arraybuffer";
    socket.onmessage = (event) => {
      if (typeof event.data === "string") onText(JSON.parse(event.data));
      else picture.apply(event.data);
    };
    socket.onclose = () => {
      socket = null;
      const wait = kRetryMs[Math.min(retries++, kRetryMs.length - 1)];
      showStatus(`connection lost, retrying in ${wait / 1000} s`, true);
      setTimeout(() => {
        showStatus("connection lost, retrying", true);
        connect();
      }, wait);
    };
  }

  // Held keys repeat as further key presses, as in the window. A key typed while the link is
  // down is dropped, never sent later: a late key would act on a radio the operator no longer sees.
  document.addEventListener("keydown", (event) => {
    const message = keyMessage(event);
    if (!message) return;
    event.preventDefault();
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  });

  function showFocus(focused) {
    keys.textContent = focused ? "keys go to the radio" : "click here to give the keys to the radio";
    keys.classList.toggle("away", !focused);
  }
  window.addEventListener("focus", () => showFocus(true));
  window.addEventListener("blur", () => showFocus(false));
  keys.addEventListener("click", () => window.focus());
  showFocus(document.hasFocus());

  window.meterPlot = plot;  // for scripts and tests: plot.graph is the Dygraph
  connect();
}

// The console's framebuffer: palette indices drawn as RGB into one ImageData; only the rows a
// message changed are put on the canvas.
class Picture {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d", {alpha: false});
    this.start(canvas.width, canvas.height, [[0, 0, 0]]);
  }

  start(width, height, palette) {
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    this.width = width;
    this.height = height;
    this.image = this.context.createImageData(width, height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    // One 32-bit word a pixel, bytes R, G, B, A in memory (every browser's CPU is little-endian).
    this.colours = new Uint32Array(256).fill(0xff000000);
    palette.forEach(([r, g, b], i) => { this.colours[i] = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0; });
  }

  // A picture message: byte 0 is 1, then spans of u16 y, u16 x, u16 n (little-endian) and n
  // palette indices. A span that does not fit ends the message's use.
  apply(buffer) {
    const bytes = new Uint8Array(buffer), view = new DataView(buffer);
    if (bytes[0] !== 1) return;
    let top = this.height, bottom = -1;
    for (let at = 1; at + 6 <= bytes.length;) {
      const y = view.getUint16(at, true), x = view.getUint16(at + 2, true), n = view.getUint16(at + 4, true);
      at += 6;
      if (y >= this.height || x + n > this.width || at + n > bytes.length) break;
      const row = y * this.width + x;
      for (let i = 0; i < n; i++) this.pixels[row + i] = this.colours[bytes[at + i]];
      at += n;
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
    if (bottom >= top) this.context.putImageData(this.image, 0, 0, 0, top, this.width, bottom - top + 1);
  }
}

// The main S-meter, PO, SWR and ALC over the last ten minutes, one point a pass, in the
// console's time. Redrawn at most every kPlotEveryMs, and now and then to slide the window on.
class MeterPlot {
  constructor(element) {
    this.element = element;
    this.rows = [];          // [Date, s, po, swr, alc]
    this.graph = null;
    this.clockOffset = 0;    // console's clock minus ours
    this.changed = false;
    this.drawn = 0;
    setInterval(() => this.draw(), kPlotEveryMs);
  }

  start(history) {
    this.rows = [];
    for (const point of history) this.add(point);
  }

  add([t, ...values]) {
    this.clockOffset = t - Date.now();
    this.rows.push([new Date(t), ...values]);
    this.changed = true;
  }

  draw() {
    const now = Date.now() + this.clockOffset;
    if (!this.changed && now - this.drawn < 5000) return;
    const oldest = now - kHistoryMs;
    let stale = 0;
    while (stale < this.rows.length && this.rows[stale][0].getTime() < oldest) stale++;
    this.rows.splice(0, stale);
    this.changed = false;
    this.drawn = now;
    if (this.rows.length === 0) return;
    const window = [new Date(oldest), new Date(now)];
    if (this.graph) {
      this.graph.updateOptions({file: this.rows, dateWindow: window});
      return;
    }
    this.graph = new Dygraph(this.element, this.rows, {
      labels: ["time", "S-meter", "PO", "SWR", "ALC"],
      colors: ["#5f5", "#ff5", "#f55", "#5ff"],
      valueRange: [0, 256],
      dateWindow: window,
      ylabel: "raw reading (0-255)",
      legend: "always",
      labelsSeparateLines: false,
      strokeWidth: 1.5,
      axisLineColor: "#666",
      gridLineColor: "#333",
    });
  }
}

document.addEventListener("DOMContentLoaded", onLoad);
