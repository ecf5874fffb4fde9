// The time from an author's input to the picture it gives, in headless
// Chromium, for the SIMD and the scalar build: a sprite dragged with real
// pointer events (a move every 16 ms, as a 60 Hz mouse sends them) and a
// slider stepped with the arrow keys, on the built-in sample and on larger
// scenes; then scenes of 10,000 and 100,000 lines opened from a file and
// changed once.  A benchmark, not a test.
//
// The input goes in as the browser's own input does (the DevTools protocol's
// Input domain, which Playwright's page.mouse and page.keyboard use too),
// each event stamped with the moment it was sent: a page that is busy takes
// it later, and that wait counts, as it does for an author's mouse.
//   node web/bench/latency.mjs [--moves N] [--simd PAGE] [--scalar PAGE] [--long LINES,LINES|none]
// Defaults: build/wasm's page for both builds where it holds both, else
// build/wasm-scalar's page for the scalar one.
//
// Each picture is timed from the oldest input it answers to the moment the
// canvas held it: the page's own record (morvanePlayground.paints) where it
// keeps one, else what this script sees (an input event, then the next change
// of the picture's canvas).
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {addImages, chromiumPath, missing, openPage} from '../tests/browser.mjs';
import {backdropName, backdropPng, latencyScenes, longScene, pictures} from './scenes.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const options = {
  moves: 60,
  simd: path.join(root, 'build/wasm/web/playground.html'),
  scalar: '',
  long: '10000,100000',
};
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  const value = process.argv[i + 1];
  if (!(key in options) || value === undefined) {
    console.error(`latency.mjs: error: unknown option ${process.argv[i]}`);
    process.exit(2);
  }
  options[key] = key === 'moves' ? Number(value) : key === 'long' ? value : path.resolve(value);
}
const longCounts = options.long === 'none' ? [] : options.long.split(',').map(Number);
if (!(options.moves > 0) || longCounts.some((n) => !(n >= 10))) {
  console.error('latency.mjs: error: --moves takes a number of moves, --long numbers of lines (10 or more) or none');
  process.exit(2);
}

const FRAME_MS = 16;
// Longer than this and a scene is reported as not opened.
const OPEN_TIMEOUT_MS = 60000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs before the page's scripts: notes each input event and the next change
// of the picture's canvas after it, for pages that keep no record of their own.
function observe() {
  const paints = [];
  let pending = null;
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'input', 'keydown']) {
    window.addEventListener(type, (event) => {
      if (type === 'keydown') window.lastKeyDown = event.timeStamp;
      // Moves the browser gathered into one event keep their own times.
      const gathered = event.getCoalescedEvents ? event.getCoalescedEvents() : [];
      if (pending === null) pending = gathered.length > 0 ? gathered[0].timeStamp : event.timeStamp;
    }, true);
  }
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of ['putImageData', 'drawImage']) {
    const original = proto[name];
    proto[name] = function (...args) {
      const result = original.apply(this, args);
      if (this.canvas.id === 'picture' && pending !== null) {
        paints.push({input: pending, painted: performance.now()});
        pending = null;
      }
      return result;
    };
  }
  // The page's record of its pictures where it keeps one, else this one.
  window.benchPaints = () => {
    const own = window.morvanePlayground && window.morvanePlayground.paints;
    return Array.isArray(own) ? own : paints;
  };
  // Every animation frame, for telling whether a picture came on each.
  window.frameTimes = [];
  const frame = (t) => {
    window.frameTimes.push(t);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

const clearRecords = (page) => page.evaluate(() => {
  window.benchPaints().length = 0;
  window.frameTimes.length = 0;
});
const records = (page) => page.evaluate(() => ({paints: window.benchPaints().slice(), frames: window.frameTimes.slice(),
  own: Array.isArray(window.morvanePlayground.paints)}));
const sceneText = (page) => page.evaluate(() => {
  const hook = window.morvanePlayground;
  return hook.text ? hook.text() : hook.scene();
});
const frames = (page, n) => page.evaluate((count) => new Promise((resolve) => {
  const next = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1)));
  next(count);
}), n);

// A mouse and a keyboard for the page, whose events carry the time they
// were sent.
async function devices(page) {
  const session = await page.context().newCDPSession(page);
  const now = () => (performance.timeOrigin + performance.now()) / 1000;
  const codes = {ArrowLeft: 37, ArrowRight: 39};
  return {
    pointer: (type, x, y) => session.send('Input.dispatchMouseEvent', {type, x, y, button: 'left',
      buttons: type === 'mouseReleased' ? 0 : 1, clickCount: type === 'mouseMoved' ? 0 : 1, timestamp: now()}),
    key: (type, key) => session.send('Input.dispatchKeyEvent', {type, key, code: key,
      windowsVirtualKeyCode: codes[key], timestamp: now()}),
  };
}

// Calls step(i) for i = 0 .. count - 1, one every FRAME_MS, as a device
// sends its input: without waiting for the page to take the last one (the
// browser queues them in order); resolves when the page has taken them all.
async function paced(count, step) {
  const start = performance.now();
  const sent = [];
  for (let i = 0; i < count; i++) {
    const wait = start + i * FRAME_MS - performance.now();
    if (wait > 0) await sleep(wait);
    sent.push(step(i));
  }
  await Promise.all(sent);
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// The latencies of the pictures; the time between one picture and the next
// (16.7 ms where one comes every frame of a 60 Hz display); and of the
// frames from the first picture to the last, those that brought one.
function summary({paints, frames: frameTimes}) {
  if (paints.length === 0) return null;
  const latencies = paints.map((p) => p.painted - p.input).sort((a, b) => a - b);
  const painted = paints.map((x) => x.painted).sort((a, b) => a - b);
  const gaps = painted.slice(1).map((t, i) => t - painted[i]).sort((a, b) => a - b);
  const during = frameTimes.filter((t) => t > painted[0] && t <= painted[painted.length - 1]);
  let fresh = 0;
  let p = 1;
  let previous = painted[0];
  for (const t of during) {
    while (p < painted.length && painted[p] <= previous) p++;
    if (p < painted.length && painted[p] <= t) fresh++;
    previous = t;
  }
  return {first: paints[0].painted - paints[0].input, median: percentile(latencies, 0.5), p90: percentile(latencies, 0.9),
    count: paints.length,
    gap: gaps.length > 0 ? percentile(gaps, 0.5) : null, frames: during.length, fresh};
}

// The last draw of the scene shown: its line, its index among the draws,
// and where on the screen a point a little inside its top left corner is.
async function lastDraw(page) {
  const text = await sceneText(page);
  const lines = text.split('\n');
  const isDraw = (l) => /^\s*(Morvane|Ex)\w+\s/.test(l);
  let line = lines.length;
  while (line > 0 && !isDraw(lines[line - 1])) line--;
  if (line === 0) throw new Error('the scene has no draw to drag');
  const index = lines.filter(isDraw).length - 1;
  const [, x, y] = lines[line - 1].trim().split(/\s+/).slice(1).map(Number);
  const point = await page.evaluate(([px, py]) => {
    const canvas = document.getElementById('picture');
    canvas.scrollIntoView({block: 'nearest', inline: 'nearest'});
    let box = canvas.getBoundingClientRect();
    const scale = box.width / canvas.width;
    // A picture larger than its pane is scrolled to put the point in the pane's middle.
    const pane = document.getElementById('stage');
    if (pane) {
      const view = pane.getBoundingClientRect();
      pane.scrollLeft += box.left + (px + 12.5) * scale - (view.left + view.width / 2);
      pane.scrollTop += box.top + (py + 12.5) * scale - (view.top + view.height / 2);
      box = canvas.getBoundingClientRect();
    }
    const at = {x: box.left + (px + 12.5) * scale, y: box.top + (py + 12.5) * scale, scale};
    at.onPicture = document.elementFromPoint(at.x, at.y) === canvas;
    return at;
  }, [x, y]);
  if (!point.onPicture) throw new Error(`the point (${x + 12}, ${y + 12}) of the picture is not in the window`);
  return {line, index, x, y, point};
}

// Selects the draw, where the page can be asked to.
async function selectDraw(page, index) {
  const selected = await page.evaluate((i) => {
    const hook = window.morvanePlayground;
    if (typeof hook.select !== 'function') return null;
    hook.select([i]);
    return hook.selection();
  }, index);
  if (selected && (selected.length !== 1 || selected[0] !== index)) {
    throw new Error(`draw ${index} could not be selected (${selected})`);
  }
  await frames(page, 2);
}

async function dragLastDraw(page, input) {
  const draw = await lastDraw(page);
  // The page selects the draw under the pointer, or drags the one selected.
  await selectDraw(page, draw.index);
  const {x, y, scale} = draw.point;
  await input.pointer('mouseMoved', x, y);
  await input.pointer('mousePressed', x, y);
  await frames(page, 3);
  await clearRecords(page);
  const at = (i) => [x + i * scale, y + (i % 2) * scale];
  await paced(options.moves, (i) => input.pointer('mouseMoved', ...at(i + 1)));
  await frames(page, 3);
  const got = await records(page);
  await input.pointer('mouseReleased', ...at(options.moves));
  await frames(page, 2);
  const moved = (await sceneText(page)).split('\n')[draw.line - 1].trim().split(/\s+/).slice(2, 4).map(Number);
  if (moved[0] !== draw.x + options.moves) {
    throw new Error(`the drag moved the draw on line ${draw.line} to (${moved}), not (${draw.x + options.moves}, ...)`);
  }
  return {...summary(got), own: got.own};
}

// The selected draw's opacity slider (the first range control, but the
// zoom's, where none is named so), marked for the locator.
async function slider(page) {
  const found = await page.evaluate(() => {
    const all = [...document.querySelectorAll('input[type=range]')].filter((e) => e.id !== 'zoom' &&
      e.offsetParent !== null && !e.disabled);
    const chosen = all.find((e) => /opacity/i.test(e.getAttribute('aria-label') || '')) || all[0];
    if (!chosen) return false;
    chosen.dataset.benchSlider = '1';
    return true;
  });
  return found ? page.locator('[data-bench-slider]') : null;
}

// Steps the slider with the arrow keys, as an author holding them does.
async function stepSlider(page, input, count) {
  const control = await slider(page);
  if (!control) return null;
  await control.focus();
  const high = Number(await control.inputValue()) >= Number(await control.getAttribute('max'));
  await clearRecords(page);
  await paced(count, (i) => {
    const key = (i % 2 === 0) === high ? 'ArrowLeft' : 'ArrowRight';
    return Promise.all([input.key('rawKeyDown', key), input.key('keyUp', key)]);
  });
  await frames(page, 3);
  const got = await records(page);
  return {...summary(got), own: got.own};
}

async function setScene(page, text) {
  const result = await page.evaluate((t) => {
    const hook = window.morvanePlayground;
    return hook.setText ? hook.setText(t) : hook.run(t);
  }, text);
  if (result && result.ok === false) throw new Error(result.error);
  await frames(page, 3);
}

function scenePictures() {
  const files = {};
  for (const picture of pictures) files[path.basename(picture)] = fs.readFileSync(path.join(root, picture));
  for (const s of latencyScenes) files[backdropName(s.width, s.height)] = backdropPng(s.width, s.height);
  return files;
}

async function open(page, build) {
  const browser = await openPage(page, `?build=${build}`, {initScript: observe, viewport: {width: 1920, height: 1080}});
  const got = await browser.page.evaluate(() => window.morvanePlayground.build);
  if (got !== build) {
    await browser.close();
    return null;
  }
  return browser;
}

async function interactive(page, build) {
  const browser = await open(page, build);
  if (!browser) return null;
  try {
    const out = {};
    const input = await devices(browser.page);
    const measure = async () => ({drag: await dragLastDraw(browser.page, input),
      slider: await stepSlider(browser.page, input, options.moves)});
    await frames(browser.page, 5);
    out['built-in sample'] = await measure();
    const errors = await addImages(browser.page, scenePictures());
    for (const [name, error] of Object.entries(errors)) if (error) throw new Error(`${name}: ${error}`);
    for (const s of latencyScenes) {
      await setScene(browser.page, s.text);
      out[s.name] = await measure();
    }
    if (browser.errors.length > 0) throw new Error(browser.errors.join('\n'));
    return out;
  } finally {
    await browser.close();
  }
}

// Opens a scene of `count` lines as an author opens a file, then changes it
// once (a slider step); each in a fresh browser, for a page that gives no
// answer can only be left.
async function long(page, build, count) {
  const browser = await open(page, build);
  if (!browser) return null;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-latency-'));
  try {
    const file = path.join(folder, `long-${count}.scene`);
    const text = longScene(count);
    fs.writeFileSync(file, text);
    await addImages(browser.page, Object.fromEntries(pictures.map((p) => [path.basename(p), fs.readFileSync(path.join(root, p))])));
    await frames(browser.page, 3);
    await clearRecords(browser.page);
    const start = performance.now();
    await browser.page.setInputFiles('#open-scene', file);
    try {
      await browser.page.waitForFunction((n) => {
        const hook = window.morvanePlayground;
        return (hook.text ? hook.text() : hook.scene()).length === n && window.benchPaints().length > 0;
      }, text.length, {timeout: OPEN_TIMEOUT_MS, polling: 100});
    } catch {
      return {opened: null};
    }
    const opened = performance.now() - start;
    await frames(browser.page, 3);
    return {opened, ...await changeOnce(browser.page, text)};
  } finally {
    await browser.close();
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// Changes to an opened scene: steps of the last draw's opacity slider (the
// first one's time and the median of all), or where the scene is edited as
// text, a line added and run (Ctrl+Enter).  Times in ms, null where no
// picture came.
async function changeOnce(page, text) {
  const lines = text.split('\n');
  await selectDraw(page, lines.filter((l) => /^(Morvane|Ex)\w+\s/.test(l)).length - 1);
  const step = await stepSlider(page, await devices(page), 10);
  if (step) return {how: 'slider steps', change: step.first, median: step.median};
  await page.focus('#scene-text');
  await page.evaluate(() => {
    const box = document.getElementById('scene-text');
    box.selectionStart = box.selectionEnd = box.value.length;
  });
  await page.keyboard.insertText('MorvaneBlt 0 10 10 0 255\n');
  await frames(page, 3);
  await clearRecords(page);
  await page.keyboard.press('Control+Enter');
  try {
    await page.waitForFunction(() => window.benchPaints().length > 0, null, {timeout: OPEN_TIMEOUT_MS, polling: 50});
  } catch {
    return {how: 'line typed and run', change: null};
  }
  const change = await page.evaluate(() => window.benchPaints()[0].painted - window.lastKeyDown);
  return {how: 'line typed and run', change};
}

// The page that holds each build: the SIMD page where it holds both.
async function pageOf(build) {
  if (build === 'simd') return options.simd;
  if (options.scalar) return options.scalar;
  const both = await open(options.simd, 'scalar');
  if (both) {
    await both.close();
    return options.simd;
  }
  return path.join(root, 'build/wasm-scalar/web/playground.html');
}

const reason = await missing();
if (reason) {
  console.error(`latency.mjs: error: ${reason}`);
  process.exit(1);
}
const columns = [];
for (const [label, build] of [['SIMD build', 'simd'], ['scalar build', 'scalar']]) {
  const page = await pageOf(build);
  if (!fs.existsSync(page)) {
    console.error(`latency.mjs: ${label} left out: no ${page}`);
    continue;
  }
  const results = await interactive(page, build);
  if (!results) {
    console.error(`latency.mjs: ${label} left out: ${page} does not hold it`);
    continue;
  }
  const longs = {};
  for (const count of longCounts) longs[count] = await long(page, build, count);
  columns.push({label, results, longs});
}
if (columns.length === 0) process.exit(1);

const model = (() => {
  try {
    return execFileSync('lscpu', {encoding: 'utf8'}).match(/^Model name:\s*(.*)$/m)[1].trim();
  } catch {
    return os.cpus()[0].model;
  }
})();
const chromium = execFileSync(chromiumPath(), ['--version'], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']}).trim();
const own = columns.every((c) => Object.values(c.results).every((r) => r.drag.own));
console.log(`Input to picture in ms, median / 90th percentile; the median time from one picture to the next; and ` +
  `the frames that brought one; ${options.moves} inputs ${FRAME_MS} ms apart (${model}, ${os.cpus().length} cores, ` +
  `${chromium}; ${own ? 'the page\'s own record of its pictures' : 'timed from input events to canvas changes'})\n`);
const ms = (v) => (v === null || v === undefined ? '-' : v.toFixed(1));
const cell = (r) => (r && r.count
  ? `${ms(r.median)} / ${ms(r.p90)}, every ${ms(r.gap)}, ${r.fresh} of ${r.frames} frames` : 'no picture');
console.log(`| scene | input | ${columns.map((c) => c.label).join(' | ')} |`);
console.log(`|---|---|${columns.map(() => '---|').join('')}`);
for (const scene of Object.keys(columns[0].results)) {
  for (const [input, key] of [['drag', 'drag'], ['slider', 'slider']]) {
    console.log(`| ${scene} | ${input} | ${columns.map((c) => cell(c.results[scene][key])).join(' | ')} |`);
  }
}
if (longCounts.length > 0) {
  console.log('\nLong scenes: opened from a file, then one change\n');
  console.log(`| lines | ${columns.map((c) => c.label).join(' | ')} |`);
  console.log(`|---|${columns.map(() => '---|').join('')}`);
  for (const count of longCounts) {
    const cells = columns.map(({longs}) => {
      const r = longs[count];
      if (!r || r.opened === null) return `no picture in ${OPEN_TIMEOUT_MS / 1000} s`;
      if (r.change === null) return `${(r.opened / 1000).toFixed(2)} s; ${r.how}: no picture`;
      const then = r.median === undefined ? '' : `, median ${ms(r.median)} ms`;
      return `${(r.opened / 1000).toFixed(2)} s; ${r.how}: first ${ms(r.change)} ms${then}`;
    });
    console.log(`| ${count.toLocaleString('en')} | ${cells.join(' | ')} |`);
  }
}
