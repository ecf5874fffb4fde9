// The page as an author uses it, in headless Chromium: files chosen, controls
// moved, the picture dragged on, the scene saved and opened again, and bad
// input that leaves everything as it was.
//   MORVANE_PLAYGROUND=playground.html [MORVANE_SCREENSHOT=out.png] node --test ui.test.mjs
// (the screenshot: cmake --build build/wasm --target playground-picture)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {openPage, skipReason} from './browser.mjs';
import {readPng} from './pngs.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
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

const hook = (name, ...args) => page.evaluate(([n, a]) => window.morvanePlayground[n](...a), [name, args]);
async function picture() {
  return page.evaluate(() => {
    const p = window.morvanePlayground.picture();
    return {width: p.width, height: p.height, rgba: Array.from(p.rgba)};
  });
}
// Controls redraw on the next frame.
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
const lastScriptLine = async () => (await page.textContent('#script')).split('\n').pop();
const semaphore = path.join(here, '../samples', 'semaphore.png');
const gradient = path.join(here, '../samples', 'gradient.png');

test('chosen files become surfaces, and every control redraws the picture', {skip}, async () => {
  const first = await picture();
  assert.ok(first.width > 0);
  await page.setInputFiles('#files', [semaphore, gradient]);
  await page.waitForFunction(() => document.querySelectorAll('#images li').length === 3);
  assert.match(await page.textContent('#images'), /semaphore\.png \(100x91\).*gradient\.png \(60x60\)/);
  assert.equal(await page.locator('#surfaces > li').count(), 3);

  await page.selectOption('#new-command', 'MorvaneBltRectA');
  await page.click('#add-draw');
  await frame();
  const draws = await page.locator('#draws > li').count();
  assert.equal(await lastScriptLine(), 'MorvaneBltRectA 2, 0, 0, 0, 0, 32, 32, 0, 255, 2, 0, 0');
  const added = await picture();
  assert.notDeepEqual(added.rgba, first.rgba);

  // The typed opacity goes past the slider; the slider stops at its end.
  await page.fill(`[aria-label="draw ${draws} opacity"]`, '100');
  await frame();
  assert.equal(await lastScriptLine(), 'MorvaneBltRectA 2, 0, 0, 0, 0, 32, 32, 0, 100, 2, 0, 0');
  assert.equal(await page.inputValue(`[aria-label="draw ${draws} opacity slider"]`), '100');
  const fainter = await picture();
  assert.notDeepEqual(fainter.rgba, added.rgba);
  await page.fill(`[aria-label="draw ${draws} opacity"]`, '2147483647');
  await frame();
  assert.match(await lastScriptLine(), /, 2147483647, 2, 0, 0$/);
  assert.equal(await page.inputValue(`[aria-label="draw ${draws} opacity slider"]`), '255');
  await page.fill(`[aria-label="draw ${draws} x"]`, '-20');
  await page.selectOption(`[aria-label="draw ${draws} mode"]`, '1');
  await frame();
  assert.equal(await lastScriptLine(), 'MorvaneBltRectA 2, -20, 0, 0, 0, 32, 32, 1, 2147483647, 2, 0, 0');
  assert.match(await page.textContent('#lines'), /MorvaneBltRectA 2 -20 0 0 0 32 32 1 2147483647 2 0 0 -> 0/);

  // Dragging on the picture moves the selected draw: 2 screen pixels a
  // picture pixel at zoom 2.
  await page.locator('#picture').scrollIntoViewIfNeeded();
  const box = await page.locator('#picture').boundingBox();
  await page.mouse.move(box.x + 41, box.y + 41);
  await page.mouse.down();
  await page.mouse.move(box.x + 61, box.y + 51, {steps: 4});
  await page.mouse.up();
  await frame();
  assert.equal(await lastScriptLine(), 'MorvaneBltRectA 2, -10, 5, 0, 0, 32, 32, 1, 2147483647, 2, 0, 0');
  assert.match(await page.textContent('#inspector'), /^\(30, 25\) {2}before the draws \d+ \(\d+ \d+ \d+\) {2}after/);

  await page.fill('#zoom', '5');
  const size = await page.evaluate(() => {
    const c = document.getElementById('picture');
    return [c.style.width, c.width, getComputedStyle(c).imageRendering];
  });
  assert.deepEqual(size, [`${size[1] * 5}px`, size[1], 'pixelated']);
  await page.fill('#zoom', '2');
});

test('a saved scene opens again to the same picture, and the saved PNG is that picture', {skip}, async () => {
  const shown = await picture();
  const scene = await hook('scene');
  const [sceneFile] = await Promise.all([page.waitForEvent('download'), page.click('#save-scene')]);
  assert.equal(fs.readFileSync(await sceneFile.path(), 'utf8'), scene);
  const [pngFile] = await Promise.all([page.waitForEvent('download'), page.click('#save-png')]);
  const saved = readPng(fs.readFileSync(await pngFile.path()));
  assert.equal(saved.width, shown.width);
  assert.deepEqual(Array.from(saved.rgba), shown.rgba);

  // Something else first, then the saved scene.
  await page.locator('#draws > li').last().getByRole('button', {name: 'Remove'}).click();
  await frame();
  assert.notEqual(await hook('scene'), scene);
  await page.setInputFiles('#open-scene', await sceneFile.path());
  await page.waitForFunction((s) => window.morvanePlayground.scene() === s, scene);
  assert.deepEqual((await picture()).rgba, shown.rgba);
  assert.equal(await lastScriptLine(), 'MorvaneBltRectA 2, -10, 5, 0, 0, 32, 32, 1, 2147483647, 2, 0, 0');

  // The controls of the opened scene write it again line for line.
  await page.fill(`[aria-label="draw 1 y"]`, await page.inputValue(`[aria-label="draw 1 y"]`));
  await page.dispatchEvent(`[aria-label="draw 1 y"]`, 'input');
  await frame();
  assert.equal(await hook('scene'), scene);
});

test('a surface made to fail as a game\'s can makes its draws return -1', {skip}, async () => {
  await page.check('[aria-label="surface 2 fail lock"]');
  await frame();
  assert.match(await hook('scene'), /^surface 2 file gradient\.png fail lock$/m);
  assert.match(await page.textContent('#lines'), /MorvaneBltRectA 2 -10 5 0 0 32 32 1 2147483647 2 0 0 -> -1$/m);
  assert.match(await page.locator('#draws > li').last().locator('.result').textContent(), /^-> -1/);
  await page.uncheck('[aria-label="surface 2 fail lock"]');
  await frame();
  assert.match(await page.textContent('#lines'), /MorvaneBltRectA 2 -10 5 0 0 32 32 1 2147483647 2 0 0 -> 0$/m);
});

test('dropped files become surfaces', {skip}, async () => {
  const surfaces = await page.locator('#surfaces > li').count();
  const bytes = Array.from(fs.readFileSync(path.join(here, '../samples', 'rating.png')));
  await page.evaluate((b) => {
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(b)], 'rating.png', {type: 'image/png'}));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));
  }, bytes);
  await page.waitForFunction(() => document.getElementById('images').textContent.includes('rating.png (84x15)'));
  assert.equal(await page.locator('#surfaces > li').count(), surfaces + 1);
  assert.match(await hook('scene'), new RegExp(`^surface ${surfaces} file rating\\.png$`, 'm'));
});

test('a bad file or scene is reported and changes nothing', {skip}, async () => {
  const shown = await picture();
  const scene = await hook('scene');
  const images = await page.textContent('#images');
  const truncated = fs.readFileSync(semaphore).subarray(0, 300);
  for (const file of [{name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('plain text, not a picture')},
    {name: 'cut.png', mimeType: 'image/png', buffer: truncated}]) {
    await page.setInputFiles('#files', file);
    await page.waitForFunction((n) => document.getElementById('message').textContent.includes(n), file.name);
    assert.match(await page.textContent('#message'), new RegExp(`'${file.name}' is not a PNG that can be read`));
    assert.ok(await page.isVisible('#message'));
  }
  await page.fill('#scene', 'display 64 64 32\nMorvaneBlt 7 0 0\n');
  await page.click('#apply-scene');
  assert.match(await page.textContent('#message'), /^playground\.scene:2: error: MorvaneBlt takes 5 arguments/);
  assert.equal(await page.textContent('#images'), images);
  assert.equal(await hook('scene'), scene);
  assert.deepEqual((await picture()).rgba, shown.rgba);
  // The next good change clears the message.
  await page.fill(`[aria-label="draw 1 x"]`, '30');
  await frame();
  assert.ok(!(await page.isVisible('#message')));
});

// The README's picture: the samples drawn a few ways, one pixel inspected,
// on the page as the tests above left it.  Only the playground-picture
// target sets MORVANE_SCREENSHOT, since the picture is a tracked file; there
// a missing browser is a failure.
const screenshot = process.env.MORVANE_SCREENSHOT;
test('the README screenshot', {skip: !screenshot && 'MORVANE_SCREENSHOT names the picture to take'}, async () => {
  assert.ok(!reason, `cannot take the picture: ${reason}`);
  const shown = await hook('run', `display 320 200 32
surface 0 file bee.png key auto
surface 1 file semaphore.png key auto
surface 2 radial 100 100 255 255 255 0 0 0
paint screen 0 0 checker 320 200 16 70 70 90 110 110 130
MorvaneBlt 1 6 50 0 255
MorvaneBltA 1 112 50 1 255 2
MorvaneBlt 0 226 16 0 128
MorvaneBlt 0 256 76 1 255
MorvaneBltFast 0 220 136 2 160
`);
  assert.equal(shown.error, '');
  await page.evaluate(() => window.scrollTo(0, 0));
  const box = await page.locator('#picture').boundingBox();
  await page.mouse.move(box.x + 2 * 160 + 1, box.y + 2 * 100 + 1);
  await page.screenshot({path: screenshot});
});

test('the page logs no error and asks for nothing outside itself', {skip}, async () => {
  assert.deepEqual(browser.errors, []);
  assert.deepEqual(browser.requests, []);
});
