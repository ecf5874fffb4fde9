// Pictures whose file names hold characters a scene's word cannot (#, a
// space, a quote, a backslash), chosen through the page's file input: each
// gets a surface line that quotes its name, and a run of that scene draws it.
//   MORVANE_PLAYGROUND=playground.html node --test names.test.mjs
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {openPage, skipReason} from './browser.mjs';
import {png} from './pngs.mjs';

const pagePath = process.env.MORVANE_PLAYGROUND;
const reason = await skipReason(pagePath);
const skip = reason || false;

let browser;
let page;
before(async () => {
  if (reason) return;
  browser = await openPage(pagePath);
  page = browser.page;
});
after(async () => { if (browser) await browser.close(); });

// Each name, the word the scene must write for it, and its picture's colour.
const PICTURES = [
  {name: 'a#b.png', word: '"a#b.png"', colour: [250, 10, 20]},
  {name: 'with space.png', word: '"with space.png"', colour: [10, 240, 30]},
  {name: 'say "hi".png', word: '"say \\"hi\\".png"', colour: [20, 30, 230]},
  {name: 'back\\slash.png', word: '"back\\\\slash.png"', colour: [200, 180, 40]},
];
const SIDE = 4;
const solid = (colour) => Buffer.from(png(SIDE, SIDE, 8, 2,
  Array.from({length: SIDE}, () => Buffer.from(Array.from({length: SIDE}, () => colour).flat()))));
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

test('a picture named with #, a space, a quote or a backslash is quoted in its surface line and drawn', {skip},
  async () => {
    const input = page.locator('input[type=file][accept*="png"]');
    const surfaceLines = () => window.morvanePlayground.scene().split('\n')
      .filter((line) => line.startsWith('surface ')).length;
    const before = await page.evaluate(surfaceLines);
    await input.setInputFiles(PICTURES.map((p) => ({name: p.name, mimeType: 'image/png', buffer: solid(p.colour)})));
    // A refused name adds no surface: the lines below then say which.
    await page.waitForFunction(`(${surfaceLines})() >= ${before + PICTURES.length}`, null, {timeout: 10000})
      .catch(() => {});
    const scene = await page.evaluate(() => window.morvanePlayground.scene());

    const draws = PICTURES.map((p, i) => {
      const line = scene.match(new RegExp(`^surface (\\d+) file ${escaped(p.word)}$`, 'm'));
      assert.ok(line, `no surface line for ${p.name} in:\n${scene}`);
      return `MorvaneBltFast ${line[1]} ${2 * SIDE * i} 0 0 255`;
    });
    // The page's own scene, then each picture on a cleared screen.
    const result = await page.evaluate((text) => window.morvanePlayground.run(text),
      `${scene}clear 0 0 0\n${draws.join('\n')}\n`);
    assert.ok(result.ok, result.error);
    const shown = await page.evaluate(() => {
      const p = window.morvanePlayground.picture();
      return {width: p.width, rgba: Array.from(p.rgba)};
    });
    PICTURES.forEach((p, i) => {
      for (const x of [2 * SIDE * i, 2 * SIDE * i + SIDE - 1]) {
        const at = 4 * (x + (SIDE - 1) * shown.width);
        assert.deepEqual(shown.rgba.slice(at, at + 3), p.colour, `${p.name} at x ${x}`);
      }
      const after = 4 * (2 * SIDE * i + SIDE);
      assert.deepEqual(shown.rgba.slice(after, after + 3), [0, 0, 0], `right of ${p.name}`);
    });
    assert.deepEqual(browser.errors, []);
  });
