// Playing an animated scene in headless Chromium, for the SIMD and the
// scalar build: how many of the scene's frames the page leaves out while it
// keeps the scene's rate, and how many frames a second it shows.  A
// benchmark, not a test.
//   node web/bench/playback.mjs [--seconds S] [--simd PAGE] [--scalar PAGE]
// Defaults: 4 seconds of play; build/wasm's page for both builds where it
// holds both, else build/wasm-scalar's page for the scalar one.
//
// The scenes are the redraw benchmark's, made animated: every draw's x a
// ramp, so that each frame differs from the one before, and `frames 3600`,
// so that a few seconds of play never come round again.  The page's record
// of its pictures (morvanePlayground.paints) says which frame each one was;
// a frame between two shown that never was is a frame dropped.
import fs from 'node:fs';
import path from 'node:path';

import {addImages, missing, openPage} from '../tests/browser.mjs';
import {benchScene, pictures} from './scenes.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const options = {seconds: 4, simd: path.join(root, 'build/wasm/web/playground.html'), scalar: ''};
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  const value = process.argv[i + 1];
  if (!(key in options) || value === undefined) {
    console.error(`playback.mjs: error: unknown option ${process.argv[i]}`);
    process.exit(2);
  }
  options[key] = key === 'seconds' ? Number(value) : path.resolve(value);
}
if (!(options.seconds > 0)) {
  console.error('playback.mjs: error: --seconds takes a number of seconds');
  process.exit(2);
}

// A scene of the redraw benchmark played at `fps`: each draw's x moves
// 120 pixels over the frames.
function animated(width, height, draws, fps) {
  const lines = benchScene(width, height, draws, false).split('\n');
  const out = [lines[0], 'frames 3600', `fps ${fps}`];
  for (const line of lines.slice(1)) {
    const w = line.split(' ');
    if (/^(Morvane|Ex)Blt/.test(w[0])) w[2] = `${w[2]}..${Number(w[2]) + 120}`;
    out.push(w.join(' '));
  }
  return out.join('\n');
}

const scenes = [
  {name: '640x480, 20 draws at 60 fps', text: animated(640, 480, 20, 60)},
  {name: '640x480, 20 draws at 30 fps', text: animated(640, 480, 20, 30)},
  {name: '1920x1080, 200 draws at 60 fps', text: animated(1920, 1080, 200, 60)},
  {name: '1920x1080, 200 draws at 120 fps', text: animated(1920, 1080, 200, 120)},
];

async function play(page, scene) {
  return page.evaluate(async ([text, seconds]) => {
    const hook = window.morvanePlayground;
    const result = hook.run(text);
    if (!result.ok) return {error: result.error};
    // The display's own rate, from the animation frames while it plays.
    const ticks = [];
    const tick = (t) => { ticks.push(t); if (hook.playing()) requestAnimationFrame(tick); };
    hook.paints.length = 0;
    hook.play();
    requestAnimationFrame(tick);
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    hook.pause();
    return {shown: hook.paints.map((p) => [p.shown, p.painted]), ticks};
  }, [scene.text, options.seconds]);
}

function report(name, got) {
  if (got.error) {
    console.log(`  ${name}: error: ${got.error}`);
    return;
  }
  const shown = got.shown;
  const first = shown[0][0];
  const last = shown[shown.length - 1][0];
  const distinct = new Set(shown.map(([k]) => k)).size;
  const due = last - first + 1;
  const dropped = due - distinct;
  const seconds = (shown[shown.length - 1][1] - shown[0][1]) / 1000;
  const ticks = got.ticks;
  const display = (ticks.length - 1) / ((ticks[ticks.length - 1] - ticks[0]) / 1000);
  // How many of the display's refreshes each frame stayed on: even at a
  // rate the display's divides (30 fps at 60 Hz, 2 each).
  const refresh = 1000 / display;
  const held = new Map();
  for (let i = 1; i < shown.length; i++) {
    const n = Math.round((shown[i][1] - shown[i - 1][1]) / refresh);
    held.set(n, (held.get(n) || 0) + 1);
  }
  const holds = [...held].sort((a, b) => a[0] - b[0]).map(([n, c]) => `${c}x${n}`).join(' ');
  console.log(`  ${name}: ${distinct} frames shown of ${due} due (${dropped} dropped, ` +
    `${dropped === 0 ? 'none' : `1 in ${(due / dropped).toFixed(1)}`}), ` +
    `${((distinct - 1) / seconds).toFixed(1)} frames a second shown; the display ran at ${display.toFixed(1)} Hz; ` +
    `frames held for N refreshes: ${holds}`);
}

const why = await missing();
if (why) {
  console.log(`playback.mjs: cannot run: ${why}`);
  process.exit(1);
}
const builds = [];
if (fs.existsSync(options.simd)) builds.push(['SIMD', options.simd, '?build=simd']);
const scalarPage = options.scalar || (fs.existsSync(options.simd) ? options.simd : path.join(root, 'build/wasm-scalar/web/playground.html'));
if (fs.existsSync(scalarPage)) builds.push(['scalar', scalarPage, '?build=scalar']);
if (!builds.length) {
  console.log(`playback.mjs: no page built (looked for ${options.simd})`);
  process.exit(1);
}
const files = Object.fromEntries(pictures.map((p) => [path.basename(p), fs.readFileSync(path.join(root, p))]));
console.log(`${options.seconds} s of play of each scene, in headless Chromium`);
for (const [build, pagePath, query] of builds) {
  const browser = await openPage(pagePath, query);
  try {
    const built = await browser.page.evaluate(() => window.morvanePlayground.build);
    if (built !== build.toLowerCase()) {
      console.log(`${build}: the page runs its ${built} build here; skipped`);
      continue;
    }
    const errors = await addImages(browser.page, files);
    for (const [name, error] of Object.entries(errors)) if (error) throw new Error(`${name}: ${error}`);
    console.log(`${build} build:`);
    for (const scene of scenes) report(scene.name, await play(browser.page, scene));
  } finally {
    await browser.close();
  }
}
