// The page's pictures and printed lines equal morvane-preview's for every
// case, pixel for pixel, in headless Chromium; the page served as
// scripts/playground serves it (the other browser test opens it from disk).
//   MORVANE_PLAYGROUND=playground.html MORVANE_PREVIEW=morvane-preview node --test exact.test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {missing, openPage, servePage} from './browser.mjs';
import {cases, folders} from './cases.mjs';
import {generatedPngs, readPng} from './pngs.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const repository = path.resolve(here, '../..');
const pagePath = process.env.MORVANE_PLAYGROUND;
// The first of the tools named (a list, like PATH) that is built.
const tool = (process.env.MORVANE_PREVIEW || '').split(path.delimiter).find((t) => t && fs.existsSync(t));

function allFiles() {
  const out = generatedPngs();
  for (const [folder, names] of Object.entries(folders)) {
    for (const name of names) out[name] = new Uint8Array(fs.readFileSync(path.join(repository, folder, name)));
  }
  return out;
}

// What the tool prints and writes for `scene` in a folder holding `pngs`.
function native(folder, scene) {
  fs.writeFileSync(path.join(folder, 'playground.scene'), scene);
  fs.rmSync(path.join(folder, 'out.png'), {force: true});
  const run = spawnSync(tool, ['-o', 'out.png', 'playground.scene'], {cwd: folder, encoding: 'utf8'});
  const lines = run.stdout.split('\n').filter((l) => l !== '');
  if (run.status !== 0) return {ok: false, error: run.stderr.trim(), lines};
  assert.match(lines.pop(), /^wrote .*out\.png \(\d+x\d+\)$/);
  return {ok: true, error: '', lines, picture: readPng(fs.readFileSync(path.join(folder, 'out.png')))};
}

function firstDifference(a, b, width) {
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      const p = i >> 2;
      return `first difference at (${p % width}, ${Math.floor(p / width)}): ` +
        `page ${Array.from(a.subarray(p * 4, p * 4 + 4))}, tool ${Array.from(b.subarray(p * 4, p * 4 + 4))}`;
    }
  }
  return null;
}

const reason = !pagePath ? 'MORVANE_PLAYGROUND names the page' : !fs.existsSync(pagePath) ? `${pagePath} is not built`
  : !tool ? `morvane-preview is not built (looked for ${process.env.MORVANE_PREVIEW})` : await missing();
if (reason) console.log(`# skipped: ${reason}`);

let browser;
let server;
let folder;
const pngs = allFiles();
before(async () => {
  if (reason) return;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-exact-'));
  for (const [name, bytes] of Object.entries(pngs)) fs.writeFileSync(path.join(folder, name), bytes);
  server = await servePage(pagePath);
  browser = await openPage(server.address);
  for (const [name, bytes] of Object.entries(pngs)) {
    const added = await browser.page.evaluate(([n, b]) => window.morvanePlayground.addImage(n, new Uint8Array(b)),
      [name, Array.from(bytes)]);
    assert.equal(added.error, '', name);
  }
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (folder) fs.rmSync(folder, {recursive: true, force: true});
});

for (const c of cases) {
  test(c.name, {skip: reason || false}, async () => {
    const expected = native(folder, c.scene);
    const before = await browser.page.evaluate(() => window.morvanePlayground.picture());
    const got = await browser.page.evaluate((scene) => {
      const result = window.morvanePlayground.run(scene);
      const picture = window.morvanePlayground.picture();
      return {...result, picture: {width: picture.width, height: picture.height, rgba: Array.from(picture.rgba)}};
    }, c.scene);
    assert.equal(got.error, expected.error);
    assert.equal(got.ok, expected.ok);
    if (!expected.ok) {
      // Everything stays as it was.
      assert.deepEqual(got.picture.rgba, Array.from(before.rgba));
      return;
    }
    assert.deepEqual(got.lines, expected.lines);
    assert.equal(got.picture.width, expected.picture.width);
    assert.equal(got.picture.height, expected.picture.height);
    const difference = firstDifference(Uint8Array.from(got.picture.rgba), expected.picture.rgba, got.picture.width);
    assert.equal(difference, null);
  });
}

test('the page reports no error and asks for nothing outside itself', {skip: reason || false}, () => {
  assert.deepEqual(browser.errors, []);
  assert.deepEqual(browser.requests, []);
});
