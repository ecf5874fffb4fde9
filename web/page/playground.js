// The page: an editor of scene text, and the module that runs it with the
// plug-in's own code.  The text is the document; the controls are a second
// view of it that rewrite only the lines (or the words) they stand for.
// Every picture, line and note comes from the module; the page only shows
// them.
'use strict';
(function () {

// A module that uses WebAssembly SIMD (i8x16.popcnt of v128.const), for the
// feature test that picks the build.
const SIMD_TEST = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
  65, 0, 253, 15, 253, 98, 11]);

// A module that uses WebAssembly's exceptions (a tag; try, catch_all),
// which the SIMD build throws with.
const EXCEPTIONS_TEST = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 13, 3, 1, 0, 0,
  10, 8, 1, 6, 0, 6, 64, 25, 11, 11]);

function chooseBuild() {
  const asked = new URLSearchParams(location.search).get('build');
  const builds = [];
  if (typeof morvanePlaygroundSimd === 'function' && WebAssembly.validate(SIMD_TEST) &&
      WebAssembly.validate(EXCEPTIONS_TEST)) {
    builds.push({name: 'simd', factory: morvanePlaygroundSimd});
  }
  if (typeof morvanePlaygroundScalar === 'function') builds.push({name: 'scalar', factory: morvanePlaygroundScalar});
  if (typeof morvanePlaygroundModule === 'function') builds.push({name: 'single', factory: morvanePlaygroundModule});
  return builds.find((b) => b.name === asked) || builds[0];
}

// The module's entry points, with strings and bytes carried across.  Entry
// points a build may lack (trace, version) answer null.
class Engine {
  constructor(module) { this.m = module; }
  has(name) { return typeof this.m['_' + name] === 'function'; }
  withString(text, use) {
    const size = this.m.lengthBytesUTF8(text) + 1;
    const at = this.m._malloc(size);
    this.m.stringToUTF8(text, at, size);
    try { return use(at, size - 1); } finally { this.m._free(at); }
  }
  json(address) { return JSON.parse(this.m.UTF8ToString(address)); }
  addImage(name, bytes) {
    const at = this.m._malloc(Math.max(1, bytes.length));
    this.m.HEAPU8.set(bytes, at);
    try {
      return this.withString(name, (n) => this.json(this.m._pg_add_image(n, at, bytes.length)));
    } finally { this.m._free(at); }
  }
  // The text's length goes too, for a build that takes scenes as bytes.
  run(text) { return this.withString(text, (t, n) => this.json(this.m._pg_run(t, n))); }
  // Frame `frame` of the scene, or the scene for a build without frames.
  runFrame(text, frame) {
    if (!this.has('pg_run_frame')) return this.run(text);
    return this.withString(text, (t) => this.json(this.m._pg_run_frame(t, frame)));
  }
  frames() { return this.has('pg_frames') ? this.json(this.m._pg_frames()) : {count: 1, fps: 30}; }
  // Every frame as an animated PNG: the module stores the frames as the
  // tool does, and the browser's zlib (CompressionStream) compresses each
  // part, since the module links none.
  canSaveAnimation() { return this.has('pg_apng_begin') && typeof CompressionStream === 'function'; }
  async apng(text) {
    if (!this.canSaveAnimation()) return {ok: false, error: 'this browser or build of the page cannot save animations'};
    const begun = this.withString(text, (t) => this.json(this.m._pg_apng_begin(t)));
    if (!begun.ok) return begun;
    for (let k = 0; k < begun.frames; k++) {
      const part = this.json(this.m._pg_apng_next());
      if (!part.ok) return part;
      const at = this.m._pg_apng_bytes();
      const scanlines = this.m.HEAPU8.slice(at, at + part.size);
      const zlib = new Blob([scanlines]).stream().pipeThrough(new CompressionStream('deflate'));
      const stream = new Uint8Array(await new Response(zlib).arrayBuffer());
      const to = this.m._malloc(Math.max(1, stream.length));
      this.m.HEAPU8.set(stream, to);
      let added;
      try { added = this.json(this.m._pg_apng_add(to, stream.length)); } finally { this.m._free(to); }
      if (!added.ok) return added;
    }
    const done = this.json(this.m._pg_apng_end());
    if (done.ok) {
      const at = this.m._pg_apng_bytes();
      done.bytes = this.m.HEAPU8.slice(at, at + done.size);
    }
    return done;
  }
  // A run whose answer leaves the printed lines and the draws' text to
  // printed(), where the build has it: a long scene's answer is mostly those.
  runBrief(text, frame = 0) {
    if (!this.has('pg_run_brief') || !this.has('pg_printed')) return this.runFrame(text, frame);
    const result = this.withString(text, (t) => this.json(this.m._pg_run_brief(t, frame)));
    if (result.ok) Object.assign(result, {brief: true, text, frame});
    return result;
  }
  // {lines, texts} of `result`: from the module's last run where that is
  // the one (its serial), else from running its scene again.
  printed(result) {
    if (!result.brief) return {lines: result.lines, texts: result.draws.map((d) => d.text)};
    const printed = this.json(this.m._pg_printed());
    if (printed.serial === result.serial) return printed;
    const full = this.runFrame(result.text, result.frame);
    return {lines: full.lines, texts: full.draws.map((d) => d.text)};
  }
  parse(text) { return this.withString(text, (t, n) => this.json(this.m._pg_parse(t, n))); }
  inspect(x, y) { return this.json(this.m._pg_inspect(x, y)); }
  trace(line) { return this.has('pg_trace') ? this.json(this.m._pg_trace(line)) : null; }
  version() { return this.has('pg_version') ? this.json(this.m._pg_version()) : null; }
  rgba(width, height) {
    const at = this.m._pg_rgba();
    return this.m.HEAPU8.slice(at, at + width * height * 4);
  }
  // The picture in the module's memory, without a copy: good until the
  // module next runs.
  pixels(width, height) {
    return new Uint8ClampedArray(this.m.HEAPU8.buffer, this.m._pg_rgba(), width * height * 4);
  }
  exists(path) { return this.m.FS.analyzePath(path).exists; }
  samples() { return this.m.FS.readdir('/samples').filter((n) => n.endsWith('.png')); }
  sample(name) { return this.m.FS.readFile('/samples/' + name); }
  // Every file under a folder, by path.
  files(folder) {
    if (!this.exists(folder)) return [];
    const out = [];
    for (const name of this.m.FS.readdir(folder)) {
      if (name === '.' || name === '..') continue;
      const path = folder + '/' + name;
      if (this.m.FS.isDir(this.m.FS.stat(path).mode)) out.push(...this.files(path));
      else out.push(path);
    }
    return out.sort();
  }
  read(path) { return this.m.FS.readFile(path); }
}

// ---- The scene language, as far as the controls need it -------------

const COMMANDS = [
  ['MorvaneBlt', 'SURFACE X Y MODE OPACITY'],
  ['MorvaneBltFast', 'SURFACE X Y MODE OPACITY'],
  ['MorvaneBltRect', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY'],
  ['MorvaneBltFastRect', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY'],
  ['MorvaneBltA', 'SURFACE X Y MODE OPACITY MASK'],
  ['MorvaneBltFastA', 'SURFACE X Y MODE OPACITY MASK'],
  ['MorvaneBltRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY MASK MASKLEFT MASKTOP'],
  ['MorvaneBltFastRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY MASK MASKLEFT MASKTOP'],
  ['ExBltA', 'SURFACE X Y MASK'],
  ['ExBltFastA', 'SURFACE X Y MASK'],
  ['ExBltRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MASK MASKLEFT MASKTOP'],
  ['ExBltFastRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MASK MASKLEFT MASKTOP'],
].map(([name, args]) => ({name, args: args.split(' ')}));
const commandNamed = (name) => COMMANDS.find((c) => c.name.toLowerCase() === String(name).toLowerCase());
const argIndex = (command, name) => { const c = commandNamed(command); return c ? c.args.indexOf(name) : -1; };
const INT_MIN = -2147483648;
const INT_MAX = 2147483647;

// The patterns a surface can be made of, with arguments to start from.
const PATTERNS = [
  ['fill', '64 64 255 160 0'],
  ['gradient', '64 64 255 0 0 0 0 255'],
  ['vgradient', '64 64 255 255 255 0 0 0'],
  ['checker', '64 64 8 255 255 255 0 0 0'],
  ['radial', '64 64 255 255 255 0 0 0'],
  ['wheel', '64 64 0 0 0'],
];

// The words of a line before its comment, each with where it starts and
// ends, so that one word can be replaced and the rest kept as written.
function words(line) {
  const out = [];
  let i = 0;
  while (i < line.length) {
    const c = line[i];
    if (c === ' ' || c === '\t' || c === ',' || c === '\r') { i++; continue; }
    if (c === '#') break;
    const start = i;
    if (c === '"') {
      i++;
      while (i < line.length && line[i] !== '"') i += line[i] === '\\' ? 2 : 1;
      i++;
    } else {
      while (i < line.length && !' \t,#\r'.includes(line[i])) i++;
    }
    out.push({start, end: Math.min(i, line.length), text: line.slice(start, i)});
  }
  return out;
}

function replaceWord(line, k, text) {
  const w = words(line)[k];
  return w ? line.slice(0, w.start) + text + line.slice(w.end) : line;
}

// A line rewritten whole: its indentation and its comment stay.
function rewriteLine(old, fresh) {
  const w = words(old);
  const indent = old.match(/^[ \t]*/)[0];
  const tail = w.length ? old.slice(w[w.length - 1].end) : old.slice(indent.length);
  return indent + fresh + (tail.includes('#') ? tail : tail.replace(/[^\r]/g, ''));
}

function quoted(text) {
  return /^[^\s",#\\]+$/.test(text) ? text : '"' + text.replace(/[\\"]/g, (c) => '\\' + c) + '"';
}
function hex(colour) { return '#' + colour.map((c) => c.toString(16).padStart(2, '0')).join(''); }
function rgbOf(hexText) { return [1, 3, 5].map((i) => parseInt(hexText.slice(i, i + 2), 16)); }
const baseName = (path) => path.replace(/^.*[\\/]/, '');

function surfaceLine(s) {
  let line = `surface ${s.number} file ${quoted(s.file)}`;
  if (s.auto) line += ' key auto';
  else if (s.key) line += ' key ' + s.key.join(' ');
  if (s.key !== null && s.threshold !== 128) line += ' threshold ' + s.threshold;
  if (s.use !== 'picture') line += ' as ' + s.use;
  for (const f of s.fail) line += ' fail ' + f;
  return line;
}

// A whole number in [min, max], or the reason it is not one.
function wholeNumber(text, min, max) {
  const t = text.trim();
  if (!/^[+-]?\d+$/.test(t)) return {reason: t === '' ? 'a number is needed' : 'not a whole number'};
  const v = Number(t);
  if (v < min) return {reason: `at least ${min}`};
  if (v > max) return {reason: `at most ${max}`};
  return {value: v};
}

// A number that changes from frame to frame, as the scene writes it:
// A..B, A..B..A (there and back) or A+S%M (a step that wraps).
function parseRamp(text) {
  let m = /^([+-]?\d+)\.\.([+-]?\d+)$/.exec(text);
  if (m) return {kind: 'line', a: Number(m[1]), b: Number(m[2])};
  m = /^([+-]?\d+)\.\.([+-]?\d+)\.\.([+-]?\d+)$/.exec(text);
  if (m && Number(m[3]) === Number(m[1])) return {kind: 'back', a: Number(m[1]), b: Number(m[2])};
  m = /^([+-]?\d+)\+([+-]?\d+)%([+-]?\d+)$/.exec(text);
  if (m) return {kind: 'step', a: Number(m[1]), s: Number(m[2]), m: Number(m[3])};
  return null;
}
function rampText(r) {
  return r.kind === 'line' ? `${r.a}..${r.b}` : r.kind === 'back' ? `${r.a}..${r.b}..${r.a}` : `${r.a}+${r.s}%${r.m}`;
}
// Its value in frame 0, which is what the model's numbers hold.
const rampStart = (r) => (r.kind === 'step' ? ((r.a % r.m) + r.m) % r.m : r.a);
// A value (a number or a ramp) moved by `delta`: a ramp moves whole.
function shifted(v, delta) {
  if (typeof v === 'number') return clampInt(v + delta);
  return v.kind === 'step' ? {...v, a: v.a + delta} : {...v, a: v.a + delta, b: v.b + delta};
}

// ---- The document and its history ---------------------------------------

const doc = {
  lines: [''],
  name: '',        // the opened scene's or first picture's name, for saved files
};
const images = new Map();  // the pictures the page has been given: name -> {width, height}
let model = null;          // the controls' view of the text last parsed
let blocked = null;        // the error of a text that does not parse, or null
let textOnly = false;      // a scene too long for the controls
let last = null;           // the last run that gave a picture
let lastRun = null;        // the last run, good or not
let selection = {set: new Set(), primary: -1, anchor: -1};
const undoStack = [];
const redoStack = [];
const UNDO_STEPS = 500;
// Longer scenes are edited as text: parsing them for the controls on every
// change would not keep up.
const TEXT_ONLY_LINES = 50000;

function diff(a, b) {
  let p = 0;
  const n = Math.min(a.length, b.length);
  while (p < n && a[p] === b[p]) p++;
  if (p === a.length && p === b.length) return null;
  let s = 0;
  while (s < n - p && a[a.length - 1 - s] === b[b.length - 1 - s]) s++;
  return {at: p, removed: a.slice(p, a.length - s), added: b.slice(p, b.length - s)};
}
function apply(lines, d, backwards) {
  if (!d) return lines;
  const [out, put] = backwards ? [d.added, d.removed] : [d.removed, d.added];
  return lines.slice(0, d.at).concat(put, lines.slice(d.at + out.length));
}

const saveSelection = () => ({set: new Set(selection.set), primary: selection.primary, anchor: selection.anchor});

// Every change of the document goes through here.  `how.merge` names a
// gesture (a drag, a slider's move, a burst of typing): its edits are one
// step until the gesture ends.  `how.structural` false: only arguments of
// draw lines changed and the model was patched already, so no parse.
function edit(lines, how = {}) {
  const d = diff(doc.lines, lines);
  if (!d && !how.images && (how.name === undefined || how.name === doc.name)) return;
  const top = undoStack[undoStack.length - 1];
  if (how.merge && top && top.merge === how.merge && top.open) {
    top.diff = diff(apply(doc.lines, top.diff, true), lines);
    top.after = how.select ? selectionOf(how.select) : saveSelection();
  } else {
    undoStack.push({diff: d, merge: how.merge, open: !!how.merge, images: how.images || null,
      name: how.name === undefined || how.name === doc.name ? null : [doc.name, how.name],
      before: saveSelection(), after: how.select ? selectionOf(how.select) : saveSelection()});
    if (undoStack.length > UNDO_STEPS) undoStack.shift();
    redoStack.length = 0;
  }
  doc.lines = lines;
  if (how.name !== undefined) doc.name = how.name;
  if (how.select) selection = selectionOf(how.select);
  if (!how.fromText) textShown = false;
  changed(how.structural !== false, how.input, how.run !== false);
}

// Ends a gesture: the next edit is a step of its own.
function endGesture(key) {
  const top = undoStack[undoStack.length - 1];
  if (top && top.merge === key) {
    top.open = false;
    if (!top.diff && !top.images) undoStack.pop();
  }
}

function undo() {
  const entry = undoStack.pop();
  if (!entry) return false;
  entry.open = false;
  doc.lines = apply(doc.lines, entry.diff, true);
  if (entry.images) for (const name of entry.images.added) images.delete(name);
  if (entry.name) doc.name = entry.name[0];
  selection = entry.before;
  redoStack.push(entry);
  textShown = false;
  renderImages();
  changed(true);
  return true;
}

function redo() {
  const entry = redoStack.pop();
  if (!entry) return false;
  doc.lines = apply(doc.lines, entry.diff, false);
  if (entry.images) for (const [name, size] of entry.images.sizes) images.set(name, size);
  if (entry.name) doc.name = entry.name[1];
  selection = entry.after;
  undoStack.push(entry);
  textShown = false;
  renderImages();
  changed(true);
  return true;
}

function selectionOf(indices, primary) {
  const set = new Set(indices);
  const p = primary !== undefined ? primary : indices.length ? indices[indices.length - 1] : -1;
  return {set, primary: p, anchor: p};
}

// ---- Running: at most once an animation frame ---------------------------

const $ = (id) => document.getElementById(id);
let engine = null;
const paints = [];
let frameAsked = false;
let inFrame = false;
let pending = null;  // {structural, input, run}: what the next frame must do
let hover = null;    // the picture point the pointer is over, to inspect
let hoverDirty = false;
let drag = null;     // a drag of the selected draws on the picture
let textShown = false;  // the text box shows doc.lines

function changed(structural, input, run = true) {
  const now = input !== undefined ? input : performance.now();
  if (!pending) pending = {structural: false, input: now, run: false};
  pending.structural = pending.structural || structural;
  pending.run = pending.run || run;
  pending.input = Math.min(pending.input, now);
  askFrame();
}

function askFrame() {
  if (frameAsked || inFrame) return;
  frameAsked = true;
  requestAnimationFrame(frame);
}

function frame(time) {
  frameAsked = false;
  inFrame = true;
  try {
    if (playback.playing) tick(time);
    if (drag && drag.to) applyDrag();
    flush(true);
    if (hoverDirty) {
      hoverDirty = false;
      inspect();
    }
  } finally { inFrame = false; }
  if (playback.playing) askFrame();
}

// ---- Frames: the one on show, and playing them at the scene's rate -------

const playback = {
  frame: 0,          // the frame to show
  shown: 0,          // the frame of the picture on show
  count: 1, fps: 30,  // of the last scene run
  playing: false, loop: true,
  start: null, startFrame: 0,  // the animation frame's time the playing is counted from, and its frame
  last: null,        // the time of the last animation frame while playing
};

// The frame is chosen by the time since playing started, so a frame that
// costs more than its share is followed by the one due then: frames are
// skipped, the rate is kept.
function tick(time) {
  if (blocked || playback.count < 2) return;
  const gap = playback.last === null ? 1000 / 60 : time - playback.last;
  playback.last = time;
  if (playback.start === null) {
    playback.start = time;
    playback.startFrame = playback.frame;
    return;
  }
  // A frame is shown from the display's refresh nearest its time: counted
  // half a refresh early, a frame due on a refresh (30 fps on a 60 Hz
  // display) is not put one refresh later by the jitter of the times.
  const early = Math.min(gap, 1000 / playback.fps) / 2;
  let k = playback.startFrame + Math.floor((time - playback.start + early) * playback.fps / 1000);
  if (k >= playback.count) {
    if (playback.loop) {
      k %= playback.count;
    } else {
      k = playback.count - 1;
      setPlaying(false);
    }
  }
  if (k !== playback.frame) {
    playback.frame = k;
    changed(false);
  }
}

function setPlaying(on) {
  on = on && playback.count > 1;
  if (on && !playback.playing && !playback.loop && playback.frame >= playback.count - 1) playback.frame = 0;
  playback.playing = on;
  playback.start = null;
  playback.last = null;
  if (on) askFrame();
  renderPlayback();
}

// The frame to show, from the slider or a script: shown on the next frame.
function showFrame(k) {
  playback.frame = Math.max(0, Math.min(playback.count - 1, Math.floor(k)));
  playback.start = null;
  changed(false);
}

// A new count or rate while playing counts on from the frame on show.
function setTiming(count, fps) {
  if (count === playback.count && fps === playback.fps) return;
  playback.count = count;
  playback.fps = fps;
  playback.start = null;
  if (count < 2) playback.playing = false;
}

function renderPlayback() {
  const {count, shown} = playback;
  const slider = $('frame-slider');
  slider.max = String(Math.max(0, count - 1));
  if (document.activeElement !== slider || !playback.playing) slider.value = String(shown);
  slider.disabled = count < 2;
  $('frame-value').textContent = count > 1 ? `frame ${shown}/${count - 1}` : 'one frame';
  $('frame-value').title = count > 1 ? `frame ${shown} of frames 0 to ${count - 1}` : 'a scene without frames is one frame';
  const play = $('play');
  play.textContent = playback.playing ? 'Pause' : 'Play';
  play.setAttribute('aria-pressed', String(playback.playing));
  play.disabled = count < 2;
  $('save-apng').disabled = count < 2 || saving;
  // A build or browser that cannot write animations has no button for it.
  $('save-apng').hidden = !engine || !engine.canSaveAnimation();
  $('loop').checked = playback.loop;
  for (const [id, v] of [['frame-count', count], ['fps', playback.fps]]) {
    const input = $(id);
    input.dataset.good = String(v);
    setField(input, v);
  }
}

// `frames N` and `fps F` are lines of the scene: a field rewrites its
// number, or adds the line after the display's (fps after frames).
function setTimingLine(keyword, value, event) {
  if (blocked) return;
  const lines = doc.lines.slice();
  const find = (word) => lines.findIndex((l) => { const w = words(l); return w.length > 0 && w[0].text === word; });
  const at = find(keyword);
  if (at >= 0) {
    lines[at] = replaceWord(lines[at], 1, String(value));
  } else {
    const framesAt = find('frames');
    const displayAt = find('display');
    lines.splice(keyword === 'fps' && framesAt >= 0 ? framesAt + 1 : displayAt + 1, 0, `${keyword} ${value}`);
  }
  edit(lines, {merge: 'timing:' + keyword, input: event && event.timeStamp});
}

// One save at a time; the page goes on (and may play) while it is made.
let saving = false;
async function saveAnimation() {
  if (saving) return;
  saving = true;
  const button = $('save-apng');
  button.disabled = true;
  button.textContent = 'Saving...';
  try {
    const r = await engine.apng(doc.lines.join('\n'));
    if (!r.ok) message(r.error);
    else download(savedName() + '-animation.png', r.bytes, 'image/png');
  } finally {
    saving = false;
    button.textContent = 'Save animation';
    renderPlayback();
  }
}

// Does what is pending now; `inFrame` marks a paint made in an animation
// frame, for the log of paints.
function flush(fromFrame) {
  const p = pending;
  pending = null;
  if (!p) return lastRun;
  if (!textShown) syncText(!fromFrame);
  if (!p.run) { renderAll(p.structural); return lastRun; }
  const text = doc.lines.join('\n');
  if (p.structural || !model) {
    textOnly = doc.lines.length > TEXT_ONLY_LINES;
    if (!textOnly) {
      const parsed = engine.parse(text);
      if (!parsed.ok) {
        blocked = parsed.error;
        lastRun = {ok: false, error: parsed.error, lines: [], draws: []};
        showError(parsed.error, []);
        renderAll(true);
        return lastRun;
      }
      model = buildModel(parsed);
    } else {
      model = null;
    }
    blocked = null;
  }
  // The frame asked for, within the scene's frames: a text that parses
  // says how many; one edited as text is tried, and run again at its last
  // frame when it has fewer now.
  let k = Math.min(playback.frame, (model ? model.frames : playback.count) - 1);
  let result = engine.runBrief(text, k);
  if (!result.ok && !model && k > 0) {
    const first = engine.runBrief(text, 0);
    if (first.ok) {
      k = Math.min(k, engine.frames().count - 1);
      result = k > 0 ? engine.runBrief(text, k) : first;
    }
  }
  lastRun = result;
  if (!result.ok) {
    showError(result.error, result.missing || []);
  } else {
    const timing = engine.frames();
    setTiming(timing.count, timing.fps);
    playback.frame = playback.shown = k;
    showError('', []);
    paint(result);
    paints.push({input: p.input, painted: performance.now(), frame: fromFrame, shown: k});
    // The inspector follows the frame on show.
    hoverDirty = true;
    if (!fromFrame) askFrame();
  }
  renderPlayback();
  $('draft').hidden = true;
  renderAll(p.structural);
  return result;
}

function buildModel(parsed) {
  const m = {display: parsed.display, displayLine: 0, surfaces: [], draws: [], drawAt: new Map(),
    frames: parsed.frames || 1, fps: parsed.fps || 30};
  m.displayLine = doc.lines.findIndex((l) => words(l)[0] && words(l)[0].text === 'display') + 1;
  for (const s of parsed.surfaces) {
    const w = words(doc.lines[s.line - 1] || '');
    const own = w.length > 1 && w[0].text === 'surface' && Number(w[1].text) === s.number;
    m.surfaces.push({...s, own, raw: own ? doc.lines[s.line - 1].slice(w[2] ? w[2].start : w[1].end).replace(/\s*#.*$/, '') : ''});
  }
  for (const step of parsed.steps) {
    if (step.kind !== 'command') continue;
    // Steps of an included file are not lines of this text.
    const w = words(doc.lines[step.line - 1] || '');
    if (!w[0] || w[0].text.toLowerCase() !== step.command.toLowerCase()) continue;
    m.drawAt.set(step.line, m.draws.length);
    const ramps = new Map((step.ramps || []).map((r) => [r.arg, parseRamp(r.text)]).filter(([, r]) => r));
    m.draws.push({line: step.line, command: step.command, args: step.args.slice(), ramps});
  }
  return m;
}

// ---- Showing ------------------------------------------------------------

function element(tag, properties, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, properties || {});
  for (const c of children) e.append(c);
  return e;
}

function errorLine(text) {
  const found = /^[^\n:]*playground\.scene:(\d+):/.exec(text);
  return found ? Number(found[1]) : 0;
}

function showError(text, missing) {
  let shown = text;
  if (missing.length > 0) {
    shown = 'This scene names pictures the page does not have; drop or choose them (a picture is found by its ' +
      'file name, whatever folder the line names):\n' + missing.map((m) => `  line ${m.line}: ${m.name}`).join('\n');
  } else if (/cannot read PNG file '[^']*': No such file/.test(text)) {
    shown += '\n(Add that picture to the page: drop it here or choose it, and the scene runs again.)';
  }
  message(shown);
  markLine(missing.length ? missing[0].line : text ? errorLine(text) : 0);
}

function message(text, info) {
  const box = $('message');
  box.textContent = text;
  box.className = info ? 'info' : '';
  box.hidden = !text;
}

let markedLine = 0;
function markLine(line) {
  markedLine = line;
  placeMark();
}
function placeMark() {
  const mark = $('error-line');
  mark.hidden = markedLine === 0;
  if (markedLine) mark.style.top = (2 + (markedLine - 1) * 16 - $('scene-text').scrollTop) + 'px';
}

// A long text box laid out again on every step of a drag would not keep
// up: it follows once the steps pause, and at once when it is used.
const LONG_TEXT = 2000;
let textTimer = 0;
function syncText(now) {
  clearTimeout(textTimer);
  if (now || doc.lines.length <= LONG_TEXT) showText();
  else textTimer = setTimeout(showText, 150);
}

// The text box gets only the lines that changed since it was last written
// or typed in: a long text written whole, or even read back, on every drag
// step would not keep up; and the caret stays where it was.
let boxLines = [''];
function showText() {
  const box = $('scene-text');
  const d = diff(boxLines, doc.lines);
  if (d) {
    let start = d.at;
    for (let k = 0; k < d.at; k++) start += boxLines[k].length;
    const removed = d.removed.join('\n').length;
    const total = boxLines.reduce((n, l) => n + l.length + 1, -1);
    // Undo while typing puts the caret where the text changed.
    const mode = document.activeElement === box ? 'end' : 'preserve';
    if (d.removed.length && d.added.length) {
      box.setRangeText(d.added.join('\n'), start, start + removed, mode);
    } else if (d.added.length) {
      if (d.at < boxLines.length) box.setRangeText(d.added.join('\n') + '\n', start, start, mode);
      else box.setRangeText('\n' + d.added.join('\n'), total, total, mode);
    } else if (d.at + d.removed.length < boxLines.length) {
      box.setRangeText('', start, start + removed + 1, mode);
    } else {
      box.setRangeText('', start - 1, total, mode);
    }
    boxLines = doc.lines;
  }
  textShown = true;
  placeMark();
}

function paint(result) {
  last = result;
  const canvas = $('picture');
  const resized = canvas.width !== result.width || canvas.height !== result.height;
  if (resized) {
    canvas.width = result.width;
    canvas.height = result.height;
  }
  const image = new ImageData(engine.pixels(result.width, result.height), result.width, result.height);
  canvas.getContext('2d').putImageData(image, 0, 0);
  if (resized) applyZoom();
  shownOutputs.clear();
  renderOutputs();
}

// The printed lines and the script lines are written when their panel is
// in view: thousands of lines laid out on every drag step would not keep up.
const shownOutputs = new Set();
function renderOutputs() {
  if (!last) return;
  for (const [panel, text] of [['lines', () => printedOf(last).lines.join('\n')], ['script', () => scriptLines(last).join('\n')]]) {
    if (shownOutputs.has(panel) || document.querySelector(`[data-panel=${panel}]`).hidden) continue;
    $(panel).textContent = text();
    shownOutputs.add(panel);
    if (panel === 'script') $('script-frame').textContent = playback.count > 1 ? `The commands of frame ${playback.shown}.` : '';
  }
}

// The printed lines and the draws' command lines of the picture on show,
// asked of the module once.
function printedOf(result) {
  if (!result.printed) result.printed = engine.printed(result);
  return result.printed;
}

function linesOf(result) { return result.ok ? printedOf(result).lines : result.lines; }

// The commands as a script calls them.
function scriptLines(result) {
  return printedOf(result).texts.map((text) => {
    const [name, ...args] = text.split(/[\s,]+/);
    return name + ' ' + args.join(', ');
  });
}

function resultOf(line) {
  if (!lastRun || !lastRun.ok) return null;
  if (!lastRun.byLine) lastRun.byLine = new Map(lastRun.draws.map((d) => [d.line, d]));
  return lastRun.byLine.get(line) || null;
}

function renderAll(structural) {
  $('text-only').hidden = !textOnly;
  if (textOnly) {
    const count = doc.lines.length - (doc.lines[doc.lines.length - 1] === '' ? 1 : 0);
    $('text-only').textContent = `This scene has ${count.toLocaleString('en')} lines, more than the ` +
      'controls keep up with: it is edited as text (Ctrl+Enter or "Run this scene" runs it); its picture and ' +
      'lines are shown as usual.';
  }
  $('editing').hidden = textOnly;
  $('editing').classList.toggle('blocked', !!blocked);
  $('blocked').hidden = !blocked;
  $('undo').disabled = undoStack.length === 0;
  $('redo').disabled = redoStack.length === 0;
  if (!model) return;
  // The selection keeps to draws that exist.
  const n = model.draws.length;
  if ([...selection.set].some((i) => i >= n) || selection.primary >= n) {
    selection = selectionOf([...selection.set].filter((i) => i < n));
  }
  if (structural) {
    renderDisplay();
    renderSurfaces();
    renderEditor();
  } else {
    updateEditor();
  }
  renderRows();
  renderMarks();
  renderTrace();
}

// ---- Display and surfaces ------------------------------------------------

function setField(input, value) {
  if (document.activeElement === input && input.classList.contains('invalid')) return;
  if (document.activeElement !== input || Number(input.value) !== value) input.value = String(value);
  markField(input, null);
}

function markField(input, reason) {
  input.classList.toggle('invalid', !!reason);
  input.title = reason ? reason + '; the scene keeps ' + input.dataset.good : '';
  const why = (input.closest('.ramp, .field') || input.parentElement).querySelector('.why');
  if (why) why.textContent = reason ? reason + ` (kept ${input.dataset.good})` : '';
}

// A text field for a whole number: a number it cannot take is marked with
// the reason, and the scene keeps the last good one.
function numberField(input, min, max, good, onValue) {
  input.dataset.good = String(good);
  input.value = String(good);
  input.addEventListener('input', (event) => {
    const r = wholeNumber(input.value, min, max);
    markField(input, r.reason);
    if (r.reason) return;
    input.dataset.good = String(r.value);
    onValue(r.value, event);
  });
  input.addEventListener('change', () => endGesture('field:' + input.id + input.getAttribute('aria-label')));
  return input;
}

function renderDisplay() {
  const d = model.display;
  for (const [id, v] of [['width', d.width], ['height', d.height]]) {
    const input = $(id);
    input.dataset.good = String(v);
    setField(input, v);
  }
  $('bits').value = String(d.bits);
}

function editDisplay(k, value, event) {
  if (!model.displayLine) return;
  const lines = doc.lines.slice();
  lines[model.displayLine - 1] = replaceWord(lines[model.displayLine - 1], k, String(value));
  edit(lines, {merge: 'display' + k, input: event && event.timeStamp});
}

function surfaceLabel(s) { return s.file !== null ? s.file : s.pattern; }

function renderSurfaces() {
  const names = [...images.keys()];
  $('surfaces').replaceChildren(...model.surfaces.map((s) => {
    const li = element('li', {className: 'surface row'});
    li.dataset.line = String(s.line);
    if (!s.own) {
      li.append(element('span', {textContent: `${s.number}: ${surfaceLabel(s)} (from an included file)`}));
      return li;
    }
    const i = s.number;
    const remove = element('button', {type: 'button', textContent: 'Remove'});
    remove.setAttribute('aria-label', `remove surface ${i}`);
    remove.addEventListener('click', () => removeSurface(i));
    if (s.file === null) {
      const raw = element('input', {className: 'pattern', value: s.raw.trim()});
      raw.setAttribute('aria-label', `surface ${i}`);
      raw.addEventListener('change', () => setSurfaceLine(s, `surface ${i} ${raw.value.trim()}`));
      li.append(element('span', {textContent: i + ':'}), raw, remove);
      return li;
    }
    const file = element('select');
    file.setAttribute('aria-label', `surface ${i} picture`);
    for (const n of new Set([...names, s.file])) file.append(element('option', {value: n, textContent: n, selected: n === s.file}));
    file.addEventListener('change', () => setSurface(s, {file: file.value}));
    const keyKind = element('select');
    keyKind.setAttribute('aria-label', `surface ${i} key`);
    const kind = s.auto ? 'auto' : s.key ? 'rgb' : 'none';
    for (const [v, t] of [['none', 'no key'], ['rgb', 'key R G B'], ['auto', 'key auto']]) {
      keyKind.append(element('option', {value: v, textContent: t, selected: v === kind}));
    }
    keyKind.addEventListener('change', () => {
      const v = keyKind.value;
      const change = {auto: v === 'auto', key: v === 'none' ? null : v === 'auto' ? [255, 0, 255] : s.key || [255, 0, 255]};
      if (v === 'none') change.fail = s.fail.filter((f) => f !== 'colorkey');  // needs a key
      if (v !== 'none' && (s.use === 'alpha' || s.use === 'luminance')) change.use = 'picture';  // masks take none
      setSurface(s, change);
    });
    li.append(element('span', {textContent: i + ':'}), file, keyKind);
    if (kind === 'rgb') {
      const colour = element('input', {type: 'color', value: hex(s.key)});
      colour.setAttribute('aria-label', `surface ${i} key colour`);
      colour.addEventListener('input', () => setSurface(s, {key: rgbOf(colour.value), auto: false}, 'colour' + i));
      colour.addEventListener('change', () => endGesture('colour' + i));
      li.append(colour);
    }
    if (kind !== 'none') {
      const threshold = element('input', {type: 'text', inputMode: 'numeric', size: 3});
      threshold.setAttribute('aria-label', `surface ${i} threshold`);
      numberField(threshold, 1, 255, s.threshold, (v) => setSurface(s, {threshold: v}, 'threshold' + i));
      threshold.addEventListener('change', () => endGesture('threshold' + i));
      li.append(element('label', {className: 'field'}, 'threshold', threshold, element('small', {className: 'why'})));
    }
    const use = element('select');
    use.setAttribute('aria-label', `surface ${i} use`);
    for (const [v, t] of [['picture', 'as picture'], ['alpha', 'as alpha'], ['luminance', 'as luminance'], ['sheet', 'as sheet']]) {
      use.append(element('option', {value: v, textContent: t, selected: v === s.use}));
    }
    use.addEventListener('change', () => {
      const change = {use: use.value};
      if (use.value === 'alpha' || use.value === 'luminance') {
        Object.assign(change, {key: null, auto: false, fail: s.fail.filter((f) => f !== 'colorkey')});
      }
      setSurface(s, change);
    });
    li.append(use, element('span', {textContent: 'fails:'}));
    // Faults a game's surface can have, for seeing what a script gets then.
    for (const [fault, text] of [['access', 'lost'], ['lock', 'busy'], ['colorkey', 'key unreadable']]) {
      if (fault === 'colorkey' && kind === 'none') continue;
      const box = element('input', {type: 'checkbox', checked: s.fail.includes(fault)});
      box.setAttribute('aria-label', `surface ${i} fail ${fault}`);
      box.addEventListener('change', () => {
        setSurface(s, {fail: ['access', 'lock', 'colorkey'].filter((f) => (f === fault ? box.checked : s.fail.includes(f)))});
      });
      li.append(element('label', {title: `fail ${fault}`}, box, ' ' + text));
    }
    li.append(remove);
    return li;
  }));
  const add = $('new-surface');
  const chosen = add.value;
  add.replaceChildren(...names.map((n) => element('option', {value: 'file:' + n, textContent: 'picture ' + n})),
    ...PATTERNS.map(([p]) => element('option', {value: 'pattern:' + p, textContent: 'pattern ' + p})));
  if (chosen && [...add.options].some((o) => o.value === chosen)) add.value = chosen;
}

function setSurfaceLine(s, fresh, merge) {
  const lines = doc.lines.slice();
  lines[s.line - 1] = rewriteLine(lines[s.line - 1], fresh);
  edit(lines, {merge});
}

function setSurface(s, change, merge) {
  const next = {...s, ...change};
  if (next.key === null) next.auto = false;
  setSurfaceLine(s, surfaceLine(next), merge);
}

// The line after which a new surface goes: the last surface's, else the
// display's.
function surfaceSlot() {
  const own = model.surfaces.filter((s) => s.own);
  return own.length ? own[own.length - 1].line : model.displayLine;
}

function addSurface(what, extraImages) {
  const number = model.surfaces.length;
  const lines = doc.lines.slice();
  lines.splice(surfaceSlot(), 0, `surface ${number} ${what}`);
  edit(lines, {images: extraImages});
}

// Draws and steps that name a later surface keep naming the same one.
function removeSurface(number) {
  const s = model.surfaces.find((x) => x.number === number);
  let lines = doc.lines.slice();
  for (const t of model.surfaces) {
    if (t.own && t.number > number) lines[t.line - 1] = replaceWord(lines[t.line - 1], 1, String(t.number - 1));
  }
  for (const d of model.draws) {
    const c = commandNamed(d.command);
    c.args.forEach((a, k) => {
      if ((a === 'SURFACE' || a === 'MASK') && !d.ramps.has(k) && d.args[k] > number) {
        lines[d.line - 1] = replaceWord(lines[d.line - 1], k + 1, String(d.args[k] - 1));
      }
    });
  }
  lines.forEach((l, k) => {
    const w = words(l);
    if (w.length > 1 && (w[0].text === 'paint' || w[0].text === 'text') && /^\d+$/.test(w[1].text) && Number(w[1].text) > number) {
      lines[k] = replaceWord(l, 1, String(Number(w[1].text) - 1));
    }
  });
  lines.splice(s.line - 1, 1);
  edit(lines);
}

// ---- Layers: one row a draw, made only for the rows in view --------------

const ROW = 22;
const layersView = {top: 0, height: 300};

function renderRows() {
  const space = $('layers-space');
  const n = model ? model.draws.length : 0;
  space.style.height = n * ROW + 'px';
  // The list's place, as its own events last gave it: reading it here
  // would lay the page out again in the middle of a frame.
  const first = Math.max(0, Math.floor(layersView.top / ROW) - 3);
  const end = Math.min(n, Math.ceil((layersView.top + layersView.height) / ROW) + 3);
  const rows = [];
  for (let i = first; i < end; i++) rows.push(layerRow(model.draws[i], i));
  space.replaceChildren(...rows);
}

function layerRow(d, i) {
  const at = (name) => { const k = argIndex(d.command, name); return k < 0 ? '' : argWord(d, k); };
  const r = resultOf(d.line);
  const row = element('div', {className: 'layer' + (selection.set.has(i) ? ' selected' : '') +
    (selection.primary === i ? ' primary' : '') + (r && r.result !== 0 ? ' failed' : '')});
  row.setAttribute('role', 'option');
  row.setAttribute('aria-selected', String(selection.set.has(i)));
  row.dataset.line = String(d.line);
  row.dataset.index = String(i);
  row.style.top = i * ROW + 'px';
  const result = element('span', {className: 'result', textContent: r ? String(r.result) : ''});
  if (r) result.title = [r.reason, ...(r.notes || [])].filter(Boolean).join('\n');
  row.append(...[d.line, d.command, at('SURFACE'), at('X'), at('Y'), at('MODE'), at('OPACITY')].map((t) =>
    element('span', {textContent: String(t), title: String(t)})), result);
  return row;
}

function scrollRowIntoView(i) {
  const box = $('layers');
  if (i * ROW < layersView.top) box.scrollTop = i * ROW;
  else if ((i + 1) * ROW > layersView.top + layersView.height) box.scrollTop = (i + 1) * ROW - layersView.height;
  layersView.top = box.scrollTop;
}

function select(set, primary) {
  selection = {set: new Set(set), primary, anchor: selection.anchor};
  if (primary >= 0) scrollRowIntoView(primary);
  renderRows();
  renderMarks();
  renderEditor();
  renderTrace();
}

// A click on a row or on the picture: alone, or with Ctrl added or taken
// away, or with Shift the range from the last clicked.
function clickSelect(i, event) {
  if (event.shiftKey && selection.anchor >= 0) {
    const [a, b] = [Math.min(selection.anchor, i), Math.max(selection.anchor, i)];
    const set = event.ctrlKey || event.metaKey ? new Set(selection.set) : new Set();
    for (let k = a; k <= b; k++) set.add(k);
    select(set, i);
    return;
  }
  if (event.ctrlKey || event.metaKey) {
    const set = new Set(selection.set);
    if (set.has(i)) set.delete(i); else set.add(i);
    select(set, set.has(i) ? i : [...set].pop() ?? -1);
  } else {
    select([i], i);
  }
  selection.anchor = i;
}

const sorted = (set) => [...set].sort((a, b) => a - b);

// The draws' lines given in a new order: each line's text (its comment
// too) moves; lines that are not draws stay where they are.
function reorder(order) {
  const lines = doc.lines.slice();
  order.forEach((from, to) => { lines[model.draws[to].line - 1] = doc.lines[model.draws[from].line - 1]; });
  const place = new Map(order.map((from, to) => [from, to]));
  const chosen = sorted(selection.set).map((i) => place.get(i));
  edit(lines, {select: chosen});
  selection.primary = place.get(selection.primary) ?? -1;
}

function moveSelection(delta) {
  const order = model.draws.map((_, i) => i);
  const sel = selection.set;
  if (delta < 0) {
    for (let p = 1; p < order.length; p++) if (sel.has(order[p]) && !sel.has(order[p - 1])) [order[p - 1], order[p]] = [order[p], order[p - 1]];
  } else {
    for (let p = order.length - 2; p >= 0; p--) if (sel.has(order[p]) && !sel.has(order[p + 1])) [order[p + 1], order[p]] = [order[p], order[p + 1]];
  }
  reorder(order);
}

// The selection moved to stand before draw `target` (the end when past it).
function moveSelectionTo(target) {
  const order = model.draws.map((_, i) => i);
  const moving = order.filter((i) => selection.set.has(i));
  const before = order.filter((i) => i < target && !selection.set.has(i));
  const after = order.filter((i) => i >= target && !selection.set.has(i));
  reorder([...before, ...moving, ...after]);
}

function duplicateSelection() {
  const chosen = sorted(selection.set);
  if (!chosen.length) return;
  const lines = doc.lines.slice();
  for (const i of chosen.slice().reverse()) lines.splice(model.draws[i].line, 0, doc.lines[model.draws[i].line - 1]);
  edit(lines, {select: chosen.map((i, k) => i + k + 1)});
}

function removeSelection() {
  const chosen = sorted(selection.set);
  if (!chosen.length) return;
  const lines = doc.lines.slice();
  for (const i of chosen.slice().reverse()) lines.splice(model.draws[i].line - 1, 1);
  const next = Math.min(chosen[0], model.draws.length - chosen.length - 1);
  edit(lines, {select: next >= 0 ? [next] : []});
}

function defaultArgument(name) {
  const first = Math.max(0, model.surfaces.length - 1);
  return {SURFACE: first, MASK: first, OPACITY: 255, WIDTH: 32, HEIGHT: 32}[name] ?? 0;
}

function addDraw(name) {
  const c = commandNamed(name);
  const lines = doc.lines.slice();
  // Before the final empty line that a closing newline leaves.
  const at = lines.length && lines[lines.length - 1] === '' ? lines.length - 1 : lines.length;
  lines.splice(at, 0, c.name + ' ' + c.args.map(defaultArgument).join(' '));
  const index = model.draws.filter((d) => d.line <= at).length;
  edit(lines, {select: [index]});
}

// An argument as the line writes it, and as a value the controls change:
// a number, or a ramp.
const argWord = (d, k) => (d.ramps.has(k) ? rampText(d.ramps.get(k)) : String(d.args[k]));
const argValue = (d, k) => (d.ramps.has(k) ? d.ramps.get(k) : d.args[k]);

// Arguments of draws set: [index, argument index, value] each, the value a
// number or a ramp.  Only words change, so the model is patched here and
// the next run needs no parse.
function setArgs(changes, how) {
  const lines = doc.lines.slice();
  for (const [i, k, v] of changes) {
    const d = model.draws[i];
    if (typeof v === 'number') {
      d.args[k] = v;
      d.ramps.delete(k);
    } else {
      d.args[k] = rampStart(v);
      d.ramps.set(k, v);
    }
    lines[d.line - 1] = replaceWord(lines[d.line - 1], k + 1, argWord(d, k));
  }
  edit(lines, {...how, structural: false});
}

function nudge(dx, dy, input) {
  const changes = [];
  for (const i of selection.set) {
    const d = model.draws[i];
    const [kx, ky] = [argIndex(d.command, 'X'), argIndex(d.command, 'Y')];
    changes.push([i, kx, shifted(argValue(d, kx), dx)], [i, ky, shifted(argValue(d, ky), dy)]);
  }
  if (changes.length) setArgs(changes, {input});
}

const clampInt = (v) => Math.max(INT_MIN, Math.min(INT_MAX, v));

function setUpLayers() {
  const box = $('layers');
  box.addEventListener('scroll', () => {
    layersView.top = box.scrollTop;
    renderRows();
  });
  new ResizeObserver(() => {
    layersView.height = box.clientHeight || 300;
    renderRows();
  }).observe(box);
  let press = null;
  box.addEventListener('pointerdown', (event) => {
    const row = event.target.closest('.layer');
    if (!row || !model || blocked) return;
    const i = Number(row.dataset.index);
    if (event.shiftKey || event.ctrlKey || event.metaKey || !selection.set.has(i)) clickSelect(i, event);
    else press = {clickOnly: i};
    press = {...(press || {}), y: event.clientY, moved: false, target: -1};
    capture(box, event);
    box.focus({preventScroll: true});
  });
  box.addEventListener('pointermove', (event) => {
    if (!press) return;
    if (!press.moved && Math.abs(event.clientY - press.y) < 4) return;
    press.moved = true;
    const top = box.getBoundingClientRect().top;
    const target = Math.max(0, Math.min(model.draws.length, Math.round((event.clientY - top + box.scrollTop) / ROW)));
    press.target = target;
    for (const r of box.querySelectorAll('.layer')) r.classList.toggle('drop-before', Number(r.dataset.index) === target);
  });
  const release = () => {
    if (!press) return;
    const p = press;
    press = null;
    if (p.moved && p.target >= 0) moveSelectionTo(p.target);
    else if (p.clickOnly !== undefined) { select([p.clickOnly], p.clickOnly); selection.anchor = p.clickOnly; }
  };
  box.addEventListener('pointerup', release);
  box.addEventListener('pointercancel', () => { press = null; renderRows(); });
  box.addEventListener('keydown', (event) => {
    if (!model || blocked) return;
    const n = model.draws.length;
    if ((event.key === 'ArrowUp' || event.key === 'ArrowDown') && !event.altKey && n > 0) {
      event.preventDefault();
      const i = Math.max(0, Math.min(n - 1, selection.primary + (event.key === 'ArrowUp' ? -1 : 1)));
      if (event.shiftKey) {
        const set = new Set(selection.set);
        set.add(i);
        select(set, i);
      } else {
        select([i], i);
        selection.anchor = i;
      }
    } else if (event.key === 'a' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      select(model.draws.map((_, i) => i), selection.primary);
    }
  });
}

// ---- The selected draw's editor ------------------------------------------

function renderEditor() {
  const box = $('editor');
  const i = selection.primary;
  if (!model || i < 0 || i >= model.draws.length) {
    box.replaceChildren(element('p', {className: 'hint', textContent: model && model.draws.length ?
      'Select a draw (click its row or on the picture) to edit it here.' : 'The scene has no draws yet.'}));
    return;
  }
  const d = model.draws[i];
  const c = commandNamed(d.command);
  const head = element('div', {className: 'row'});
  const more = selection.set.size > 1 ? ` (and ${selection.set.size - 1} more selected)` : '';
  head.append(element('strong', {textContent: `Line ${d.line}${more}`}));
  const command = element('select');
  command.setAttribute('aria-label', 'command');
  for (const k of COMMANDS) command.append(element('option', {value: k.name, textContent: k.name, selected: k === c}));
  command.addEventListener('change', () => {
    const after = commandNamed(command.value);
    const args = after.args.map((name) => { const k = c.args.indexOf(name); return k >= 0 ? argWord(d, k) : defaultArgument(name); });
    const lines = doc.lines.slice();
    lines[d.line - 1] = rewriteLine(lines[d.line - 1], after.name + ' ' + args.join(' '));
    edit(lines);
  });
  head.append(command);
  const args = element('div', {className: 'args'});
  c.args.forEach((name, k) => {
    const label = element('label', {className: 'field', textContent: name.toLowerCase()});
    const key = `arg:${d.line}:${k}`;
    const set = (v, event, merge) => setArgs([[i, k, v]], {merge: merge || key, input: event && event.timeStamp});
    const surface = name === 'SURFACE' || name === 'MASK';
    if (d.ramps.has(k)) {
      label.append(element('span', {className: 'field-row'}, rampFields(i, k, name, key), rampToggle(i, k, name)));
    } else if (surface && model.surfaces.length > 0) {
      const select = element('select');
      select.setAttribute('aria-label', name.toLowerCase());
      const options = model.surfaces.map((s) => element('option', {value: String(s.number),
        textContent: `${s.number}: ${surfaceLabel(s)}`, selected: s.number === d.args[k]}));
      if (!model.surfaces.some((s) => s.number === d.args[k])) {
        options.push(element('option', {value: String(d.args[k]), textContent: `${d.args[k]}: no surface`, selected: true}));
      }
      select.replaceChildren(...options);
      select.dataset.arg = String(k);
      select.addEventListener('change', (event) => { set(Number(select.value), event); endGesture(key); });
      label.append(select);
    } else if (name === 'MODE') {
      const select = element('select');
      select.setAttribute('aria-label', 'mode');
      const modes = [[0, '0 translucent'], [1, '1 additive'], [2, '2 subtractive']];
      if (d.args[k] > 2 || d.args[k] < 0) modes.push([d.args[k], String(d.args[k])]);
      for (const [v, t] of modes) select.append(element('option', {value: String(v), textContent: t, selected: v === d.args[k]}));
      select.dataset.arg = String(k);
      select.addEventListener('change', (event) => { set(Number(select.value), event); endGesture(key); });
      label.append(element('span', {className: 'field-row'}, select, rampToggle(i, k, name)));
    } else {
      const input = element('input', {type: 'text', inputMode: 'numeric', size: 6});
      input.setAttribute('aria-label', name.toLowerCase());
      input.dataset.arg = String(k);
      numberField(input, INT_MIN, INT_MAX, d.args[k], (v, event) => {
        const slider = args.querySelector('input[type=range]');
        if (slider && name === 'OPACITY') slider.value = String(Math.max(0, Math.min(255, v)));
        set(v, event);
      });
      input.addEventListener('change', () => endGesture(key));
      label.append(element('span', {className: 'field-row'}, input, rampToggle(i, k, name), element('small', {className: 'why'})));
      if (name === 'OPACITY') {
        const slider = element('input', {type: 'range', min: '0', max: '255', value: String(Math.max(0, Math.min(255, d.args[k])))});
        slider.setAttribute('aria-label', 'opacity slider');
        // One slider move is one step, from press to release.
        slider.addEventListener('input', (event) => {
          input.value = slider.value;
          input.dataset.good = slider.value;
          markField(input, null);
          set(Number(slider.value), event, key + ':slider');
        });
        slider.addEventListener('change', () => endGesture(key + ':slider'));
        label.append(slider);
      }
    }
    args.append(label);
  });
  const result = element('div', {className: 'result'});
  box.replaceChildren(head, args, result);
  box.dataset.line = String(d.line);
  box.dataset.shape = rampShape(d);
  updateResult(result, d);
}

// Which arguments are ramps, and of which kind: the editor's fields for them.
const rampShape = (d) => [...d.ramps].map(([k, r]) => k + (r.kind === 'step' ? 's' : 'r')).sort().join(',');

// A ramp's ends (a step's start, step and modulus), each a field.
function rampFields(i, k, name, key) {
  const r = model.draws[i].ramps.get(k);
  const box = element('span', {className: 'ramp'});
  const parts = r.kind === 'step' ? [['a', 'start', '+'], ['s', 'step', '%'], ['m', 'wraps at', '']]
    : [['a', 'from', '..'], ['b', 'to', '']];
  for (const [part, what, after] of parts) {
    const input = element('input', {type: 'text', inputMode: 'numeric', size: 5});
    input.setAttribute('aria-label', `${name.toLowerCase()} ${what}`);
    input.title = what;
    input.dataset.arg = String(k);
    input.dataset.part = part;
    numberField(input, part === 'm' ? 1 : INT_MIN, INT_MAX, r[part], (v, event) => {
      const now = model.draws[i].ramps.get(k);
      if (now) setArgs([[i, k, {...now, [part]: v}]], {merge: key, input: event && event.timeStamp});
    });
    input.addEventListener('change', () => endGesture(key));
    box.append(input);
    if (after) box.append(element('span', {textContent: after}));
  }
  if (r.kind !== 'step') {
    // There and back (A..B..A) or one way (A..B).
    const back = element('input', {type: 'checkbox', checked: r.kind === 'back'});
    back.setAttribute('aria-label', `${name.toLowerCase()} there and back`);
    back.dataset.arg = String(k);
    back.dataset.part = 'kind';
    back.addEventListener('change', (event) => {
      const now = model.draws[i].ramps.get(k);
      if (now) setArgs([[i, k, {...now, kind: back.checked ? 'back' : 'line'}]], {input: event.timeStamp});
    });
    box.append(element('span', {title: 'there and back: A..B..A'}, back, ' back'));
  }
  box.append(element('small', {className: 'why'}));
  return box;
}

// Beside a value: makes it a ramp from it to itself, or a ramp the value
// of its first frame.
function rampToggle(i, k, name) {
  const on = model.draws[i].ramps.has(k);
  const b = element('button', {type: 'button', className: 'ramp-toggle', textContent: 'ramp',
    title: on ? 'Make this one number again (the ramp\'s first frame)' : 'Make this a ramp, a number that changes from frame to frame'});
  b.setAttribute('aria-pressed', String(on));
  b.setAttribute('aria-label', `${name.toLowerCase()} ramp`);
  b.addEventListener('click', (event) => {
    const d = model.draws[i];
    const v = d.ramps.has(k) ? rampStart(d.ramps.get(k)) : {kind: 'line', a: d.args[k], b: d.args[k]};
    setArgs([[i, k, v]], {input: event.timeStamp});
    renderEditor();
  });
  return b;
}

// Values set in place: rebuilding would take the field being typed in.
function updateEditor() {
  const box = $('editor');
  const i = selection.primary;
  if (!model || i < 0 || i >= model.draws.length || box.dataset.line !== String(model.draws[i].line)) {
    renderEditor();
    return;
  }
  const d = model.draws[i];
  if (box.dataset.shape !== rampShape(d)) {
    renderEditor();
    return;
  }
  for (const input of box.querySelectorAll('[data-arg]')) {
    const k = Number(input.dataset.arg);
    const part = input.dataset.part;
    if (part === 'kind') { input.checked = d.ramps.get(k).kind === 'back'; continue; }
    const v = part ? d.ramps.get(k)[part] : d.args[k];
    if (input.tagName === 'SELECT') { if (document.activeElement !== input) input.value = String(v); continue; }
    input.dataset.good = String(v);
    setField(input, v);
    const slider = input.closest('.field').querySelector('input[type=range]');
    if (slider && document.activeElement !== slider) slider.value = String(Math.max(0, Math.min(255, v)));
  }
  updateResult(box.querySelector('.result'), d);
}

function updateResult(box, d) {
  const r = resultOf(d.line);
  box.replaceChildren();
  if (!r) return;
  box.classList.toggle('failed', r.result !== 0);
  box.append(element('div', {textContent: '-> ' + r.result + (r.reason ? ': ' + r.reason : '')}));
  for (const n of r.notes) box.append(element('div', {className: 'note', textContent: 'note: ' + n}));
}

function renderTrace() {
  const panel = document.querySelector('[data-panel=trace]');
  if (panel.hidden) return;
  const d = model && model.draws[selection.primary];
  if (!d) { $('trace').textContent = 'Select a draw to see the host calls it makes.'; return; }
  const t = engine.trace(d.line);
  $('trace').textContent = t === null ? 'This build of the page cannot list the host calls.'
    : t.ok ? t.lines.join('\n') : t.error;
}

// ---- The picture: zoom, pan, selection, dragging, the inspector ----------

let zoom = 2;

function applyZoom() {
  const canvas = $('picture');
  canvas.style.width = canvas.width * zoom + 'px';
  canvas.style.height = canvas.height * zoom + 'px';
  $('zoom').value = String(zoom);
  $('zoom-value').textContent = zoom + 'x';
  renderMarks();
}

// Zooms so that the picture point at (clientX, clientY) stays there.
function zoomAbout(z, clientX, clientY) {
  z = Math.max(1, Math.min(8, Math.round(z)));
  if (z === zoom) return;
  const canvas = $('picture');
  const stage = $('stage');
  const before = canvas.getBoundingClientRect();
  const px = (clientX - before.left) / zoom;
  const py = (clientY - before.top) / zoom;
  zoom = z;
  applyZoom();
  const after = canvas.getBoundingClientRect();
  stage.scrollLeft += after.left + px * zoom - clientX;
  stage.scrollTop += after.top + py * zoom - clientY;
}

// The zoom of buttons and the slider keeps the selected draw in place, or
// the middle of the view.
function zoomKeeping(z) {
  const stage = $('stage').getBoundingClientRect();
  const box = $('picture').getBoundingClientRect();
  let [cx, cy] = [stage.left + stage.width / 2, stage.top + stage.height / 2];
  const d = model && model.draws[selection.primary];
  if (d) {
    const r = drawBox(d);
    const [x, y] = [box.left + (r.x + r.w / 2) * zoom, box.top + (r.y + r.h / 2) * zoom];
    if (x >= stage.left && x <= stage.right && y >= stage.top && y <= stage.bottom) [cx, cy] = [x, y];
  }
  zoomAbout(z, cx, cy);
}

// Where a draw's picture lands, for the selection's outline: its size from
// the surface's picture or pattern, or the rectangle it names.
function drawBox(d) {
  const k = (name) => argIndex(d.command, name);
  const args = argsOnShow(d);
  const x = args[k('X')];
  const y = args[k('Y')];
  if (k('WIDTH') >= 0) return {x, y, w: args[k('WIDTH')], h: args[k('HEIGHT')]};
  const s = model.surfaces.find((t) => t.number === args[k('SURFACE')]);
  let [w, h] = [16, 16];
  if (s && s.file !== null) {
    const size = images.get(s.file) || images.get(baseName(s.file));
    if (size) [w, h] = [size.width * (s.use === 'sheet' ? 2 : 1), size.height];
  } else if (s) {
    const pw = words(s.raw);
    if (pw.length > 2) [w, h] = [Number(pw[1].text) || 16, Number(pw[2].text) || 16];
  }
  return {x, y, w, h};
}

// A draw's numbers in the frame on show, as the last run gave them.
function argsOnShow(d) {
  const r = d.ramps.size ? resultOf(d.line) : null;
  if (!r) return d.args;
  const w = r.text.split(/[\s,]+/);
  return w.length === d.args.length + 1 ? w.slice(1).map(Number) : d.args;
}

function renderMarks() {
  const marks = $('marks');
  if (!model || !last) { marks.replaceChildren(); return; }
  const shown = sorted(selection.set).filter((i) => i < model.draws.length).slice(0, 200);
  marks.replaceChildren(...shown.map((i) => {
    const r = drawBox(model.draws[i]);
    const div = element('div');
    Object.assign(div.style, {left: r.x * zoom + 'px', top: r.y * zoom + 'px',
      width: Math.max(1, r.w * zoom) + 'px', height: Math.max(1, r.h * zoom) + 'px'});
    return div;
  }));
}

function pictureAt(event) {
  const canvas = $('picture');
  const box = canvas.getBoundingClientRect();
  return [Math.floor((event.clientX - box.left) * canvas.width / box.width),
    Math.floor((event.clientY - box.top) * canvas.height / box.height)];
}

// The topmost draw that read the pixel, from what the last run kept.
function drawAt(x, y) {
  if (!model || !last) return -1;
  const at = engine.inspect(x, y);
  if (!at.inside) return -1;
  let best = -1;
  for (const r of at.reads) {
    const i = model.drawAt.get(r.line);
    if (i !== undefined && (best < 0 || model.draws[i].line > model.draws[best].line)) best = i;
  }
  return best;
}

function channels(p) { return `${p.value} (${p.channels.join(' ')})`; }

function inspect() {
  const box = $('inspector');
  // An animated scene's pixels are those of the frame on show.
  const frameText = playback.count > 1 ? `frame ${playback.shown}  ` : '';
  const idle = playback.count > 1 ? `Frame ${playback.shown} of 0 to ${playback.count - 1}. Hover over the picture to inspect a pixel.`
    : 'Hover over the picture to inspect a pixel.';
  if (!hover || !last) {
    box.textContent = idle;
    return;
  }
  const [x, y] = hover;
  const at = engine.inspect(x, y);
  if (!at.inside) {
    box.textContent = idle;
    return;
  }
  const lines = [`${frameText}(${x}, ${y})  before the draws ${channels(at.before)}  after ${channels(at.after)}`];
  for (const r of at.reads) lines.push(`  line ${r.line}: ${r.role} surface ${r.surface} (${r.x}, ${r.y}) ${channels(r.pixel)}`);
  box.textContent = lines.join('\n');
}

function applyDrag() {
  const [x, y] = drag.to;
  drag.to = null;
  const [dx, dy] = [x - drag.x, y - drag.y];
  if (dx === drag.dx && dy === drag.dy) return;
  [drag.dx, drag.dy] = [dx, dy];
  const changes = [];
  for (const [i, kx, ky, sx, sy] of drag.starts) changes.push([i, kx, shifted(sx, dx)], [i, ky, shifted(sy, dy)]);
  setArgs(changes, {merge: drag.key, input: drag.input});
  drag.input = undefined;
}

let dragCount = 0;
// A pointer the browser does not know (a script's event) cannot be captured;
// the drag works without.
function capture(target, event) {
  try { target.setPointerCapture(event.pointerId); } catch { /* not a live pointer */ }
}
function setUpPicture() {
  const canvas = $('picture');
  const stage = $('stage');
  let pan = null;
  canvas.addEventListener('pointerdown', (event) => {
    stage.focus({preventScroll: true});
    if (event.button === 1 || (event.button === 0 && event.altKey)) {
      event.preventDefault();
      pan = {x: event.clientX, y: event.clientY, left: stage.scrollLeft, top: stage.scrollTop};
      stage.classList.add('panning');
      capture(canvas, event);
      return;
    }
    if (event.button !== 0 || !model || blocked) return;
    const [x, y] = pictureAt(event);
    const hit = drawAt(x, y);
    if (hit >= 0 && (event.shiftKey || event.ctrlKey || event.metaKey || !selection.set.has(hit))) clickSelect(hit, event);
    if (selection.set.size === 0) return;
    const starts = sorted(selection.set).map((i) => {
      const d = model.draws[i];
      const [kx, ky] = [argIndex(d.command, 'X'), argIndex(d.command, 'Y')];
      return [i, kx, ky, argValue(d, kx), argValue(d, ky)];
    });
    drag = {x, y, dx: 0, dy: 0, starts, key: 'drag' + ++dragCount, to: null, input: undefined};
    capture(canvas, event);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (pan) {
      stage.scrollLeft = pan.left - (event.clientX - pan.x);
      stage.scrollTop = pan.top - (event.clientY - pan.y);
      return;
    }
    // Only noted here; the next animation frame does the work once.
    const p = pictureAt(event);
    hover = p;
    hoverDirty = true;
    if (drag) {
      drag.to = p;
      drag.input = drag.input === undefined ? event.timeStamp : Math.min(drag.input, event.timeStamp);
    }
    askFrame();
  });
  const stop = () => {
    if (pan) { pan = null; stage.classList.remove('panning'); }
    if (drag) {
      if (drag.to) applyDrag();
      endGesture(drag.key);
      drag = null;
    }
  };
  canvas.addEventListener('pointerup', stop);
  canvas.addEventListener('pointercancel', stop);
  canvas.addEventListener('pointerleave', () => { if (!drag) { hover = null; hoverDirty = true; askFrame(); } });
  // A notch of a mouse wheel is a zoom step; a touchpad's many small
  // deltas add up to one.
  let wheel = 0;
  stage.addEventListener('wheel', (event) => {
    if (event.shiftKey) return;  // scrolls sideways
    event.preventDefault();
    wheel += event.deltaY * (event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1);
    if (Math.abs(wheel) < 50) return;
    const step = wheel < 0 ? 1 : -1;
    wheel = 0;
    zoomAbout(zoom + step, event.clientX, event.clientY);
  }, {passive: false});
  stage.addEventListener('scroll', () => renderMarks());
}

// ---- Keys -------------------------------------------------------------------

function setUpKeys() {
  document.addEventListener('keydown', (event) => {
    const ctrl = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    // Undo is the page's everywhere, typed text included, so that one
    // history holds every change.
    if (ctrl && !event.altKey && (key === 'z' || key === 'y')) {
      event.preventDefault();
      if (key === 'y' || event.shiftKey) redo(); else undo();
      return;
    }
    const target = event.target;
    const typing = target instanceof HTMLElement && target.matches('input, textarea, select');
    if (typing || !model || blocked) return;
    if (event.key === ' ' && (target === $('stage') || target === document.body) && !ctrl) {
      event.preventDefault();
      setPlaying(!playback.playing);
      return;
    }
    const arrows = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
    if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
      event.preventDefault();
      moveSelection(event.key === 'ArrowUp' ? -1 : 1);
    } else if (arrows[event.key] && !event.altKey && !ctrl && target !== $('layers')) {
      event.preventDefault();
      const step = event.shiftKey ? 10 : 1;
      nudge(arrows[event.key][0] * step, arrows[event.key][1] * step, event.timeStamp);
    } else if (ctrl && key === 'd') {
      event.preventDefault();
      duplicateSelection();
    } else if (event.key === 'Delete' || (event.key === 'Backspace' && target === $('layers'))) {
      event.preventDefault();
      removeSelection();
    }
  });
}

// ---- The text box -------------------------------------------------------------

let typingTimer = 0;
function setUpText() {
  const box = $('scene-text');
  box.addEventListener('input', (event) => {
    // Typed text is the document at once; it runs on the next frame, or,
    // for a scene edited as text, when asked.
    textShown = true;
    boxLines = box.value.split('\n');
    edit(boxLines, {merge: 'text', fromText: true, input: event.timeStamp, run: !textOnly});
    if (textOnly) $('draft').hidden = false;
    clearTimeout(typingTimer);
    typingTimer = setTimeout(() => endGesture('text'), 1000);
  });
  box.addEventListener('blur', () => endGesture('text'));
  for (const kind of ['focus', 'keydown', 'pointerdown']) box.addEventListener(kind, () => { if (!textShown) syncText(true); });
  box.addEventListener('scroll', placeMark);
  box.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      runNow();
    }
  });
  $('apply-scene').addEventListener('click', runNow);
}

function runNow() {
  changed(true);
  return flush(false);
}

// ---- Files -----------------------------------------------------------------

// The module refuses larger files too; this spares reading one into memory.
const MAX_FILE_BYTES = 64 * 1024 * 1024;

function addImage(name, bytes) {
  const result = engine.addImage(name, bytes);
  if (result.ok) images.set(name, {width: result.width, height: result.height, transparent: !!result.transparent});
  return result;
}

function renderImages() {
  $('images').replaceChildren(...[...images].map(([name, size]) =>
    element('li', {textContent: `${name} (${size.width}x${size.height})`})));
  if (model && !blocked) renderSurfaces();
}

// Pictures dropped or chosen: each becomes a surface the first time, keyed
// when it has transparent pixels, as the samples are; all of them one step.
function addPictures(list, keyed) {
  const errors = [];
  const added = [];
  const good = [];
  for (const [name, bytes] of list) {
    const known = images.has(name);
    const result = addImage(name, bytes);
    if (!result.ok) { errors.push(result.error); continue; }
    good.push(name);
    if (!known) added.push(name);
  }
  if (good.length) {
    const lines = doc.lines.slice();
    if (model && !blocked) {
      let number = model.surfaces.length;
      let at = surfaceSlot();
      for (const name of good) {
        if (model.surfaces.some((s) => s.file === name || (s.file && baseName(s.file) === name))) continue;
        const key = keyed || images.get(name).transparent ? ' key auto' : '';
        lines.splice(at++, 0, `surface ${number++} file ${quoted(name)}${key}`);
      }
    }
    const sizes = added.map((n) => [n, images.get(n)]);
    const name = doc.name || good[0].replace(/\.png$/i, '');
    // A picture given again under its name runs the scene again too.
    if (!diff(doc.lines, lines) && !added.length && name === doc.name) changed(true);
    else edit(lines, {images: added.length ? {added, sizes} : null, name});
    renderImages();
    flush(false);
  }
  if (errors.length) message(errors.join('\n'));
  return errors;
}

async function addFiles(files) {
  const list = [];
  const errors = [];
  for (const file of files) {
    if (file.size > MAX_FILE_BYTES) errors.push(`'${file.name}' is ${Math.floor(file.size / 1048576)} MiB; pictures are at most 64 MiB`);
    else list.push([file.name, new Uint8Array(await file.arrayBuffer())]);
  }
  errors.push(...addPictures(list));
  if (errors.length) message(errors.join('\n'));
}

// A scene in UTF-16, or a picture or other binary file opened as a scene,
// is named for what it is, in the scene library's words: the module takes
// text up to its first NUL, so these bytes could not reach it as they are.
function utf16Order(bytes) {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'little-endian';
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'big-endian';
  const length = Math.min(bytes.length, 512) & ~1;
  if (length === 0) return null;
  let [nulEven, nulOdd, noneEven, noneOdd] = [true, true, true, true];
  for (let i = 0; i < length; i++) {
    const nul = bytes[i] === 0;
    if (i % 2 === 0) { nulEven = nulEven && nul; noneEven = noneEven && !nul; }
    else { nulOdd = nulOdd && nul; noneOdd = noneOdd && !nul; }
  }
  return nulOdd && noneEven ? 'little-endian' : nulEven && noneOdd ? 'big-endian' : null;
}

function sceneText(bytes) {
  const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (png.every((b, i) => bytes[i] === b)) {
    return {error: "this is a PNG picture, not a scene; a scene is a text file of lines such as 'display 320 240 " +
      "16', and names its pictures on surface lines ('surface 0 file PATH')"};
  }
  const order = utf16Order(bytes);
  if (order) return {error: `this scene is UTF-16 text (${order}); save it as UTF-8, which is what a scene is, and open it again`};
  const nul = bytes.indexOf(0);
  if (nul >= 0) return {error: `this is a binary file, not a scene (a NUL byte at byte ${nul + 1}); a scene is UTF-8 text`};
  return {text: new TextDecoder('utf-8').decode(bytes)};
}

// A scene opened: its text replaces the document (one step back), and runs.
function openScene(text, name) {
  playback.frame = 0;
  setPlaying(false);
  edit(text.split('\n'), {name: name === undefined ? doc.name : name});
  const result = flush(false);
  const line = result.ok ? 0 : (result.missing && result.missing.length ? result.missing[0].line : errorLine(result.error));
  if (line) $('scene-text').scrollTop = Math.max(0, (line - 4) * 16);
  placeMark();
  return result;
}

function download(name, data, type) {
  const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], {type}));
  const a = element('a', {href: url, download: name});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

const savedName = () => (doc.name || 'playground').replace(/\.(scene|txt)$/i, '');

async function copyScript() {
  const text = last ? scriptLines(last).join('\n') : '';
  const status = $('copy-status');
  const lines = text ? text.split('\n').length : 0;
  try {
    await navigator.clipboard.writeText(text);
    status.textContent = `Copied ${lines} line${lines === 1 ? '' : 's'}.`;
  } catch {
    // Some browsers refuse the clipboard to a page opened from disk.
    const area = element('textarea', {value: text});
    document.body.append(area);
    area.select();
    const ok = document.execCommand && document.execCommand('copy');
    area.remove();
    status.textContent = ok ? `Copied ${lines} line${lines === 1 ? '' : 's'}.`
      : 'The browser did not allow copying; select the lines and copy them instead.';
  }
  clearTimeout(copyScript.timer);
  copyScript.timer = setTimeout(() => { status.textContent = ''; }, 4000);
}

// ---- Setting up ---------------------------------------------------------------

function setUpControls() {
  for (const c of COMMANDS) $('new-command').append(element('option', {value: c.name, textContent: c.name}));
  $('add-draw').addEventListener('click', () => { if (model) addDraw($('new-command').value); });
  $('add-surface').addEventListener('click', () => {
    const [kind, what] = $('new-surface').value.split(/:(.*)/s);
    if (!model || !what) return;
    if (kind === 'file') addSurface(`file ${quoted(what)}${images.get(what) && images.get(what).transparent ? ' key auto' : ''}`);
    else addSurface(what + ' ' + PATTERNS.find(([p]) => p === what)[1]);
  });
  $('move-up').addEventListener('click', () => model && moveSelection(-1));
  $('move-down').addEventListener('click', () => model && moveSelection(1));
  $('duplicate').addEventListener('click', () => model && duplicateSelection());
  $('remove').addEventListener('click', () => model && removeSelection());
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('file-input').addEventListener('change', async (event) => {
    await addFiles([...event.target.files]);
    event.target.value = '';
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    addFiles([...event.dataTransfer.files]);
  });
  // Files dropped beside the drop zone are not opened by the browser.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  numberField($('width'), 1, 4096, 320, (v, event) => editDisplay(1, v, event));
  numberField($('height'), 1, 4096, 240, (v, event) => editDisplay(2, v, event));
  $('width').addEventListener('change', () => endGesture('display1'));
  $('height').addEventListener('change', () => endGesture('display2'));
  $('bits').addEventListener('change', () => { editDisplay(3, Number($('bits').value)); endGesture('display3'); });

  $('zoom').addEventListener('input', () => zoomKeeping(Number($('zoom').value)));
  $('zoom-in').addEventListener('click', () => zoomKeeping(zoom + 1));
  $('zoom-out').addEventListener('click', () => zoomKeeping(zoom - 1));

  for (const tab of document.querySelectorAll('#tabs [role=tab]')) {
    tab.addEventListener('click', () => {
      for (const t of document.querySelectorAll('#tabs [role=tab]')) t.setAttribute('aria-selected', String(t === tab));
      for (const p of document.querySelectorAll('#panels .panel')) p.hidden = p.dataset.panel !== tab.dataset.tab;
      renderOutputs();
      renderTrace();
    });
  }
  $('save-scene').addEventListener('click', () => download(savedName() + '.scene', doc.lines.join('\n'), 'text/plain'));
  $('open-scene').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    const read = sceneText(new Uint8Array(await file.arrayBuffer()));
    if (read.error) message(`${file.name}: error: ${read.error}`);
    else openScene(read.text, file.name.replace(/\.(scene|txt)$/i, ''));
  });
  // The canvas holds the picture's pixels unchanged and opaque, so its PNG is
  // that picture.
  $('save-png').addEventListener('click', () => {
    $('picture').toBlob((blob) => download(savedName() + '.png', blob, 'image/png'), 'image/png');
  });
  $('copy-script').addEventListener('click', copyScript);
  setUpPlayback();
  setUpLayers();
  setUpPicture();
  setUpKeys();
  setUpText();
}

function setUpPlayback() {
  $('play').addEventListener('click', () => setPlaying(!playback.playing));
  $('loop').addEventListener('change', () => { playback.loop = $('loop').checked; playback.start = null; });
  $('frame-slider').addEventListener('input', (event) => {
    showFrame(Number($('frame-slider').value));
    if (pending) pending.input = Math.min(pending.input, event.timeStamp);
  });
  numberField($('frame-count'), 1, 3600, 1, (v, event) => setTimingLine('frames', v, event));
  numberField($('fps'), 1, 120, 30, (v, event) => setTimingLine('fps', v, event));
  $('frame-count').addEventListener('change', () => endGesture('timing:frames'));
  $('fps').addEventListener('change', () => endGesture('timing:fps'));
  $('save-apng').addEventListener('click', saveAnimation);
  renderPlayback();
}

function setUpSamples() {
  for (const name of engine.samples()) {
    const b = element('button', {type: 'button', textContent: 'Sample: ' + name});
    b.addEventListener('click', () => addPictures([[name, engine.sample(name)]], true));
    $('samples').append(b);
  }
}

// The cookbook's scenes with their pictures, built into the module.
function setUpExamples() {
  const files = engine.files('/examples');
  const scenes = files.filter((f) => f.endsWith('.scene'));
  const pngs = files.filter((f) => /\.png$/i.test(f));
  if (!scenes.length) {
    $('examples').replaceChildren(element('li', {textContent: 'This build of the page holds no examples.'}));
    return;
  }
  $('examples').replaceChildren(...scenes.map((path) => {
    const name = baseName(path).replace(/\.scene$/, '');
    const b = element('button', {type: 'button', textContent: name});
    b.addEventListener('click', () => {
      // The pictures the scene names, found by their file names as a
      // dropped picture is.
      const text = new TextDecoder().decode(engine.read(path));
      const parsed = engine.parse(text);
      const named = new Set(parsed.ok ? parsed.surfaces.filter((s) => s.file).map((s) => baseName(s.file)) : []);
      for (const p of pngs) {
        const n = baseName(p);
        if (named.has(n) && !images.has(n)) addImage(n, engine.read(p));
      }
      renderImages();
      openScene(text, name);
    });
    return element('li', {}, b);
  }));
}

const FIRST_SCENE = `display 320 240 32
# Edit the scene here or with the controls: they change only the lines they stand for.
surface 0 file bee.png key auto
clear 64 64 80
MorvaneBlt 0 24 40 0 128
MorvaneBlt 0 136 40 1 255
MorvaneBltRect 0 248 40 0 0 48 24 2 200
`;

function firstScene() {
  const name = engine.samples().includes('bee.png') ? 'bee.png' : engine.samples()[0];
  if (name) addImage(name, engine.sample(name));
  renderImages();
  doc.lines = (name ? FIRST_SCENE.replace('bee.png', name) : 'display 320 240 32\n').split('\n');
  model = null;
  changed(true);
  flush(false);
  if (model && model.draws.length) select([model.draws.length - 1], model.draws.length - 1);
  selection.anchor = selection.primary;
}

// ---- The hook for scripts and tests -------------------------------------------

const build = chooseBuild();
const api = {
  build: build ? build.name : null,
  version: null,
  paints,
  addImage(name, bytes) {
    const errors = addPictures([[name, bytes]]);
    flush(false);
    return {ok: errors.length === 0, error: errors.join('\n')};
  },
  run(sceneText) {
    const result = openScene(sceneText);
    return {ok: result.ok, error: result.error, lines: linesOf(result)};
  },
  // The picture on show, or frame k's, which leaves the one on show (and
  // what the inspector and the trace read) as it was.
  picture(k) {
    if (k === undefined) {
      if (!last) return null;
      return {width: last.width, height: last.height, rgba: engine.rgba(last.width, last.height)};
    }
    flush(false);
    if (!lastRun || !lastRun.ok) return null;
    const text = doc.lines.join('\n');
    const r = engine.runFrame(text, k);
    if (!r.ok) return null;
    const picture = {width: r.width, height: r.height, rgba: engine.rgba(r.width, r.height)};
    engine.runFrame(text, playback.shown);
    return picture;
  },
  frames() { return engine.frames(); },
  frame() { return playback.shown; },
  // Shows frame k at once, as the slider does.
  showFrame(k) {
    showFrame(k);
    const result = flush(false);
    return {ok: result.ok, error: result.error, frame: playback.shown};
  },
  play() { setPlaying(true); return playback.playing; },
  pause() { setPlaying(false); return playback.shown; },
  playing() { return playback.playing; },
  // The animation "Save animation" saves: a promise of an animated PNG's
  // bytes, or of null when the scene does not run.
  async apng() { const r = await engine.apng(doc.lines.join('\n')); return r.ok ? r.bytes : null; },
  scene() { return doc.lines.join('\n'); },
  // The module's answer for the last run, as a full run gives it.
  result() {
    if (!lastRun || !lastRun.ok || !lastRun.brief) return lastRun;
    const printed = printedOf(lastRun);
    return {...lastRun, lines: printed.lines, draws: lastRun.draws.map((d, i) => ({...d, text: printed.texts[i]}))};
  },
  text() {
    if (!textShown) syncText(true);
    return $('scene-text').value;
  },
  setText(text) {
    const box = $('scene-text');
    box.value = text;
    endGesture('text');
    box.dispatchEvent(new Event('input'));
    endGesture('text');
    const result = runNow();
    return {ok: result.ok, error: result.error, lines: linesOf(result)};
  },
  select(indices) { select(indices, indices.length ? indices[indices.length - 1] : -1); },
  selection() { return sorted(selection.set); },
  undo() { const done = undo(); flush(false); return done; },
  redo() { const done = redo(); flush(false); return done; },
  // For the benchmark: what moving a control does, at once.
  redraw() {
    changed(false);
    return flush(false).ok;
  },
};

const ready = (async () => {
  if (!build) throw new Error('the page holds no module for this browser');
  engine = new Engine(await build.factory({print: () => {}, printErr: () => {}}));
  $('build').textContent = `(WebAssembly, ${build.name === 'scalar' ? 'scalar' : build.name === 'simd' ? 'SIMD' : 'one'} build)`;
  const v = engine.version();
  if (v) {
    api.version = v.version;
    $('version').textContent = 'Version ' + v.version + '.';
  }
  setUpControls();
  setUpSamples();
  setUpExamples();
  firstScene();
  applyZoom();
})();
ready.catch((error) => message('The page cannot run here: ' + error.message));
api.ready = ready.then(() => undefined);
window.morvanePlayground = api;
})();
