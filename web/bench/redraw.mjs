// The time to draw the playground's picture again, as a moving control does
// (the scene run by the module, the picture put on the page, the lines and
// notes shown), in headless Chromium for the SIMD and the scalar build, and
// by the same library natively.  A benchmark, not a test.
//   node web/bench/redraw.mjs [--runs N] [--simd PAGE] [--scalar PAGE] [--native PROGRAM]
// Defaults: build/wasm and build/wasm-scalar's pages, build/default's program.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {missing, openPage} from '../tests/browser.mjs';
import {pictures, scenes} from './scenes.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const options = {
  runs: 30,
  simd: path.join(root, 'build/wasm/web/playground.html'),
  scalar: path.join(root, 'build/wasm-scalar/web/playground.html'),
  native: path.join(root, 'build/default/web/playground_redraw'),
};
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in options) || process.argv[i + 1] === undefined) {
    console.error(`redraw.mjs: error: unknown option ${process.argv[i]}`);
    process.exit(2);
  }
  options[key] = key === 'runs' ? Number(process.argv[i + 1]) : path.resolve(process.argv[i + 1]);
}

const summary = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  return {best: sorted[0], median: sorted[Math.floor(sorted.length / 2)]};
};

async function inBrowser(page) {
  const browser = await openPage(page);
  try {
    for (const picture of pictures) {
      const bytes = Array.from(fs.readFileSync(path.join(root, picture)));
      await browser.page.evaluate(([n, b]) => window.morvanePlayground.addImage(n, new Uint8Array(b)),
        [path.basename(picture), bytes]);
    }
    const out = {};
    for (const scene of scenes) {
      const times = await browser.page.evaluate(([text, runs]) => {
        const hook = window.morvanePlayground;
        const result = hook.run(text);
        if (!result.ok) throw new Error(result.error);
        hook.redraw();  // warms up
        const t = [];
        for (let i = 0; i < runs; i++) {
          const start = performance.now();
          hook.redraw();
          t.push(performance.now() - start);
        }
        return t;
      }, [scene.text, options.runs]);
      out[scene.name] = summary(times);
    }
    if (browser.errors.length > 0) throw new Error(browser.errors.join('\n'));
    return out;
  } finally {
    await browser.close();
  }
}

function natively() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-bench-'));
  try {
    const out = {};
    for (const scene of scenes) {
      const file = path.join(folder, 'bench.scene');
      fs.writeFileSync(file, scene.text);
      const run = spawnSync(options.native, [file, String(options.runs), ...pictures.map((p) => path.join(root, p))],
        {encoding: 'utf8'});
      const found = run.stdout.match(/best ([\d.]+) median ([\d.]+)/);
      if (run.status !== 0 || !found) throw new Error(`${options.native}: ${run.stderr}`);
      out[scene.name] = {best: Number(found[1]), median: Number(found[2])};
    }
    return out;
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

const reason = await missing();
const columns = [];
for (const [label, page] of [['Chromium, SIMD build', options.simd], ['Chromium, scalar build', options.scalar]]) {
  if (reason) console.error(`redraw.mjs: ${label} left out: ${reason}`);
  else if (!fs.existsSync(page)) console.error(`redraw.mjs: ${label} left out: no ${page}`);
  else columns.push([label, await inBrowser(page)]);
}
if (fs.existsSync(options.native)) columns.push(['native (x86-64, g++)', natively()]);
else console.error(`redraw.mjs: native left out: no ${options.native}`);

console.log(`Redraw time in ms, best / median of ${options.runs} (${os.cpus()[0].model}, ${os.cpus().length} cores)\n`);
console.log(`| scene | ${columns.map((c) => c[0]).join(' | ')} |`);
console.log(`|---|${columns.map(() => '---|').join('')}`);
for (const scene of scenes) {
  const cells = columns.map(([, r]) => `${r[scene.name].best.toFixed(2)} / ${r[scene.name].median.toFixed(2)}`);
  console.log(`| ${scene.name} | ${cells.join(' | ')} |`);
}
