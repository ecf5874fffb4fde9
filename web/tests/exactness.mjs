// The exactness check the browser tests share: each case run by the page and
// by morvane-preview, the printed lines and every pixel compared.  Pictures
// cross between node and the browser as base64, which every driver carries
// quickly (a plain array of a 1920x1080 picture does not).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {addImages} from './browser.mjs';
import {folders} from './cases.mjs';
import {generatedPngs, readPng} from './pngs.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const repository = path.resolve(here, '../..');
// The first of the tools MORVANE_PREVIEW names (a list, like PATH) that is built.
export const tool = (process.env.MORVANE_PREVIEW || '').split(path.delimiter).find((t) => t && fs.existsSync(t));
export const pagePath = process.env.MORVANE_PLAYGROUND;

// Why the page cannot be compared here, or null; `browserMissing` says why
// the browser cannot run.
export async function reasonToSkip(browserMissing) {
  if (!pagePath) return 'MORVANE_PLAYGROUND names the page';
  if (!fs.existsSync(pagePath)) return `${pagePath} is not built`;
  if (!tool) return `morvane-preview is not built (looked for ${process.env.MORVANE_PREVIEW})`;
  return browserMissing();
}

// Every picture the cases name, by file name.
export function allFiles() {
  const out = generatedPngs();
  for (const [folder, names] of Object.entries(folders)) {
    for (const name of names) out[name] = new Uint8Array(fs.readFileSync(path.join(repository, folder, name)));
  }
  return out;
}

// What the tool prints and writes for `scene` in `folder`.
function native(folder, scene) {
  fs.writeFileSync(path.join(folder, 'playground.scene'), scene);
  fs.rmSync(path.join(folder, 'out.png'), {force: true});
  const run = spawnSync(tool, ['-o', 'out.png', 'playground.scene'], {cwd: folder, encoding: 'utf8'});
  const lines = run.stdout.split('\n').filter((l) => l !== '');
  if (run.status !== 0) return {ok: false, error: run.stderr.trim(), lines};
  assert.match(lines.pop(), /^wrote .*out\.png \(\d+x\d+\)$/);
  return {ok: true, error: '', lines, picture: readPng(fs.readFileSync(path.join(folder, 'out.png')))};
}

export function firstDifference(a, b, width) {
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      const p = i >> 2;
      return `first difference at (${p % width}, ${Math.floor(p / width)}): ` +
        `page ${Array.from(a.subarray(p * 4, p * 4 + 4))}, tool ${Array.from(b.subarray(p * 4, p * 4 + 4))}`;
    }
  }
  return null;
}

// Runs `scene` in the page (null: only reads the picture); the page's
// result and its picture then, {width, height, rgba} or null.
export async function pageRun(page, scene) {
  const got = await page.evaluate((text) => {
    const hook = window.morvanePlayground;
    const result = text === null ? {} : hook.run(text);
    const picture = hook.picture();
    let rgba = '';
    if (picture) {
      // btoa takes a string of bytes; fromCharCode takes a bounded argument list.
      const parts = [];
      for (let i = 0; i < picture.rgba.length; i += 0x8000) {
        parts.push(String.fromCharCode.apply(null, picture.rgba.subarray(i, i + 0x8000)));
      }
      rgba = btoa(parts.join(''));
    }
    return {result, picture: picture && {width: picture.width, height: picture.height, rgba}};
  }, scene);
  if (got.picture) got.picture.rgba = new Uint8Array(Buffer.from(got.picture.rgba, 'base64'));
  return got;
}

// One test per case, on a page that `open(address)` opens with every picture
// added, then one that the page reported no error and asked for nothing.
export function exactnessTests({cases, reason, open, serve}) {
  let browser;
  let server;
  let folder;
  const files = allFiles();
  before(async () => {
    if (reason) return;
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-exact-'));
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);
    server = await serve(pagePath);
    browser = await open(server.address);
    const errors = await addImages(browser.page, files);
    assert.deepEqual(errors, Object.fromEntries(Object.keys(files).map((name) => [name, ''])));
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) server.stop();
    if (folder) fs.rmSync(folder, {recursive: true, force: true});
  });

  for (const c of cases) {
    test(c.name, {skip: reason || false}, async () => {
      const expected = native(folder, c.scene);
      const before = (await pageRun(browser.page, null)).picture;
      const {result, picture} = await pageRun(browser.page, c.scene);
      assert.equal(result.error, expected.error);
      assert.equal(result.ok, expected.ok);
      if (!expected.ok) {
        // Everything stays as it was.
        assert.deepEqual(picture, before);
        return;
      }
      assert.deepEqual(result.lines, expected.lines);
      assert.equal(picture.width, expected.picture.width);
      assert.equal(picture.height, expected.picture.height);
      assert.equal(picture.rgba.length, expected.picture.rgba.length);
      assert.equal(firstDifference(picture.rgba, expected.picture.rgba, picture.width), null);
    });
  }

  test('the page reports no error and asks for nothing outside itself', {skip: reason || false}, () => {
    assert.deepEqual(browser.errors, []);
    assert.deepEqual(browser.requests, []);
  });
  return () => browser;
}
