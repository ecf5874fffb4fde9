// The page as an author uses it, in headless Chromium: the text kept through
// control edits, layers selected, dragged, nudged and reordered, undo back to
// the first picture, zoom about the pointer, long scenes, help and examples,
// bad input that is named and loses nothing, and the layout at three window
// sizes (screenshots into MORVANE_SHOTS, the build folder by default).
//   MORVANE_PLAYGROUND=playground.html [MORVANE_SCREENSHOT=out.png] node --test ui.test.mjs
// (the screenshot: cmake --build build/wasm --target playground-picture)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {openPage, skipReason} from './browser.mjs';
import {generatedPngs, readPng} from './pngs.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const pagePath = process.env.MORVANE_PLAYGROUND;
const shots = process.env.MORVANE_SHOTS || path.join(here, '../../build/ui-shots');
const reason = await skipReason(pagePath);
const skip = reason || false;

let browser;
let page;
before(async () => {
  if (reason) return;
  browser = await openPage(pagePath);
  page = browser.page;
  fs.mkdirSync(shots, {recursive: true});
});
after(async () => { if (browser) await browser.close(); });

const hook = (name, ...args) => page.evaluate(([n, a]) => window.morvanePlayground[n](...a), [name, args]);
const pictureBytes = () => page.evaluate(() => Array.from(window.morvanePlayground.picture().rgba));
// Controls redraw on the next animation frame.
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
const row = (i) => page.locator(`#layers .layer[data-index="${i}"]`);
const lastRun = () => page.evaluate(() => window.morvanePlayground.result());

// Two red and blue squares over black, with comments and blank lines that
// every control edit must keep.
const LAYERED = `display 160 120 32
# a shadow and its sprite

surface 0 fill 20 20 255 0 0
surface 1 fill 20 20 0 0 255   # the sprite
clear 0 0 0
MorvaneBlt 0 10 10 0 255    # shadow

MorvaneBlt 1 50 50 0 255
MorvaneBlt 1 100 20 0 128
`;

// The picture point under a client point.
async function clientOf(x, y) {
  const box = await page.locator('#picture').boundingBox();
  const zoom = box.width / (await page.evaluate(() => document.getElementById('picture').width));
  return [box.x + (x + 0.5) * zoom, box.y + (y + 0.5) * zoom];
}

test('controls change only their own words; comments, blank lines and typed text stay', {skip}, async () => {
  assert.equal((await hook('setText', LAYERED)).error, '');
  await row(0).click();
  assert.deepEqual(await hook('selection'), [0]);
  await page.fill('#editor [aria-label="x"]', '12');
  await frame();
  assert.equal(await hook('scene'), LAYERED.replace('MorvaneBlt 0 10 10', 'MorvaneBlt 0 12 10'));
  assert.equal(await hook('text'), await hook('scene'));
  await page.selectOption('#editor [aria-label="mode"]', '1');
  await page.fill('#editor [aria-label="opacity"]', '90');
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 12 10 1 90 {4}# shadow$/m);
  await page.click('#tabs [data-tab=lines]');
  assert.match(await page.textContent('#lines'), /MorvaneBlt 0 12 10 1 90 -> 0/);
  await page.click('#tabs [data-tab=text]');

  // A surface option rewrites its line and keeps its comment.
  await page.fill('[aria-label="surface 1"]', 'fill 20 20 0 255 0');
  await page.dispatchEvent('[aria-label="surface 1"]', 'change');
  await frame();
  assert.match(await hook('scene'), /^surface 1 fill 20 20 0 255 0 {3}# the sprite$/m);
  assert.match(await hook('scene'), /^# a shadow and its sprite\n\nsurface 0/m);

  // Typed text is the document at once: a control edit after it keeps it.
  await page.locator('#scene-text').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('# typed, not run by hand\n');
  await frame();
  await page.fill('#editor [aria-label="y"]', '11');
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 12 11 1 90 {4}# shadow$/m);
  assert.match(await hook('scene'), /# typed, not run by hand\n$/);

  // Ctrl+Z in the text box is the page's undo: the typing, then the control edit.
  const typed = await hook('scene');
  await page.locator('#scene-text').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('clear 1 2 3');
  await frame();
  assert.match(await hook('scene'), /\nclear 1 2 3$/);
  await page.keyboard.press('Control+z');
  await frame();
  assert.equal(await hook('scene'), typed);
  assert.equal(await hook('text'), typed);
  await page.keyboard.press('Control+z');
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 12 10 1 90 {4}# shadow$/m);
  await page.keyboard.press('Control+Shift+Z');
  await frame();
  assert.equal(await hook('text'), typed);
});

test('an error stays shown with its line marked until the scene runs clean, and the text is kept', {skip}, async () => {
  const shown = await pictureBytes();
  const bad = 'display 64 64 32\n# one argument short\nMorvaneBlt 7 0 0\n';
  const result = await hook('setText', bad);
  assert.match(result.error, /^playground\.scene:3: error: MorvaneBlt takes 5 arguments/);
  assert.match(await page.textContent('#message'), /playground\.scene:3: error/);
  assert.equal(await hook('text'), bad);
  assert.equal(await hook('scene'), bad);
  assert.ok(await page.isVisible('#error-line'));
  const mark = await page.locator('#error-line').boundingBox();
  const area = await page.locator('#scene-text').boundingBox();
  assert.ok(Math.abs(mark.y - area.y - 2 - 2 * 16) <= 1, `the mark is on the third line (${mark.y - area.y})`);
  assert.ok(await page.isVisible('#blocked'));
  assert.deepEqual(await pictureBytes(), shown);
  // A change elsewhere keeps the message; the fixed text clears it.
  await page.locator('#scene-text').click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('# still broken\n');
  await frame();
  assert.ok(await page.isVisible('#message'));
  assert.ok(await page.isVisible('#error-line'));
  assert.equal((await hook('setText', 'display 64 64 32\nMorvaneBlt 7 0 0 0 128\n')).error, '');
  assert.ok(!(await page.isVisible('#message')));
  assert.ok(!(await page.isVisible('#error-line')));
  assert.ok(!(await page.isVisible('#blocked')));
});

test('a draw of a surface no line declares shows -1 and why', {skip}, async () => {
  await hook('setText', 'display 64 64 32\nsurface 0 fill 8 8 255 0 0 fail lock\nMorvaneBlt 7 0 0 0 128\nMorvaneBlt 0 0 0 0 128\n');
  await frame();
  assert.equal(await row(0).locator('.result').textContent(), '-1');
  assert.match(await row(0).getAttribute('class'), /failed/);
  assert.match(await row(0).locator('.result').getAttribute('title'), /no surface has number 7/);
  await hook('select', [1]);
  assert.match(await page.textContent('#editor .result'), /^-> -1: the lock of surface 0 was refused/);
});

test('a multi-selection drags together, nudges, reorders, and undo and redo go back to the first picture', {skip}, async () => {
  assert.equal((await hook('setText', LAYERED)).error, '');
  const first = await pictureBytes();
  await page.fill('#zoom', '2');
  // On the picture: a click picks the draw on top there, Ctrl adds one.
  await page.mouse.click(...await clientOf(105, 25));
  assert.deepEqual(await hook('selection'), [2]);
  await page.keyboard.down('Control');
  await page.mouse.click(...await clientOf(12, 12));
  await page.keyboard.up('Control');
  assert.deepEqual(await hook('selection'), [0, 2]);
  assert.equal(await page.locator('#marks div').count(), 2);
  assert.equal(await hook('scene'), LAYERED);
  await row(0).click();
  await row(1).click({modifiers: ['Control']});
  assert.deepEqual(await hook('selection'), [0, 1]);

  // Dragging the shadow moves the sprite with it; the drag is one step.
  const [x, y] = await clientOf(15, 15);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 20, y + 10, {steps: 6});
  await page.mouse.up();
  await frame();
  const dragged = LAYERED.replace('MorvaneBlt 0 10 10', 'MorvaneBlt 0 20 15').replace('MorvaneBlt 1 50 50', 'MorvaneBlt 1 60 55');
  assert.equal(await hook('scene'), dragged);
  const draggedPicture = await pictureBytes();
  assert.notDeepEqual(draggedPicture, first);
  await hook('undo');
  assert.equal(await hook('scene'), LAYERED);
  assert.deepEqual(await pictureBytes(), first);
  await hook('redo');
  assert.equal(await hook('scene'), dragged);

  // Arrows nudge the selection: 1 pixel, 10 with Shift.
  await page.focus('#stage');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  await frame();
  const nudged = dragged.replace('MorvaneBlt 0 20 15', 'MorvaneBlt 0 21 25').replace('MorvaneBlt 1 60 55', 'MorvaneBlt 1 61 65');
  assert.equal(await hook('scene'), nudged);

  // Alt+Down moves both below the third draw; each line takes its comment.
  await page.keyboard.press('Alt+ArrowDown');
  await frame();
  const reordered = nudged.split('\n');
  [reordered[6], reordered[8], reordered[9]] = [nudged.split('\n')[9], nudged.split('\n')[6], nudged.split('\n')[8]];
  assert.equal(await hook('scene'), reordered.join('\n'));
  assert.deepEqual(await hook('selection'), [1, 2]);

  // Dragging a row: the first draw to the end.
  await row(0).click();
  const last = await row(2).boundingBox();
  const top = await row(0).boundingBox();
  await page.mouse.move(top.x + 40, top.y + 10);
  await page.mouse.down();
  await page.mouse.move(top.x + 40, last.y + last.height + 4, {steps: 5});
  await page.mouse.up();
  await frame();
  const moved = reordered.slice();
  [moved[6], moved[8], moved[9]] = [reordered[8], reordered[9], reordered[6]];
  assert.equal(await hook('scene'), moved.join('\n'));

  // Duplicate and remove act on the selection.
  await hook('select', [0, 1]);
  await page.focus('#stage');
  await page.keyboard.press('Control+d');
  await frame();
  assert.equal((await hook('scene')).split('\n').filter((l) => /^MorvaneBlt/.test(l)).length, 5);
  assert.deepEqual(await hook('selection'), [1, 3]);
  await page.click('#remove');
  await frame();
  assert.equal(await hook('scene'), moved.join('\n'));

  // Every step back, to the first picture, and forward again.
  const final = await pictureBytes();
  let steps = 0;
  while ((await hook('scene')) !== LAYERED) {
    assert.ok(await hook('undo'), 'an undo step left');
    steps += 1;
  }
  assert.equal(steps, 7);
  assert.deepEqual(await pictureBytes(), first);
  await page.click('#redo');
  await frame();
  assert.equal(await hook('scene'), dragged);
  for (let k = 1; k < steps; k++) assert.ok(await hook('redo'));
  assert.equal(await hook('scene'), moved.join('\n'));
  assert.deepEqual(await pictureBytes(), final);
  // The text box followed every step, lines added and taken away included.
  assert.equal(await hook('text'), await hook('scene'));
  await hook('select', [1, 2]);
  await page.click('#duplicate');
  await frame();
  assert.equal(await hook('text'), await hook('scene'));
  await hook('select', [4]);
  await page.click('#remove');
  await page.click('#remove');
  await frame();
  assert.equal(await hook('text'), await hook('scene'));
  assert.equal((await hook('scene')).split('\n').filter((l) => /^MorvaneBlt/.test(l)).length, 3);
});

test('a slider\'s move is one step, and more than a hundred steps go back', {skip}, async () => {
  assert.equal((await hook('setText', LAYERED)).error, '');
  await hook('select', [2]);
  const slider = await page.locator('#editor [aria-label="opacity slider"]').boundingBox();
  await page.mouse.move(slider.x + slider.width / 2, slider.y + slider.height / 2);
  await page.mouse.down();
  await page.mouse.move(slider.x + slider.width * 0.9, slider.y + slider.height / 2, {steps: 8});
  await page.mouse.up();
  await frame();
  const slid = await hook('scene');
  const opacity = Number(/^MorvaneBlt 1 100 20 0 (\d+)$/m.exec(slid)[1]);
  assert.ok(opacity > 200, `the slider gave ${opacity}`);
  assert.equal(await page.inputValue('#editor [aria-label="opacity"]'), String(opacity));
  await hook('undo');
  assert.equal(await hook('scene'), LAYERED);
  await hook('redo');

  await page.focus('#stage');
  for (let k = 0; k < 120; k++) await page.keyboard.press('ArrowRight');
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 1 220 20 0 \d+$/m);
  for (let k = 0; k < 120; k++) assert.ok(await hook('undo'));
  assert.equal(await hook('scene'), slid);
});

test('pointer moves are gathered to one redraw a frame, and each paint is logged', {skip}, async () => {
  await hook('setText', LAYERED);
  await hook('select', [2]);
  const got = await page.evaluate(async () => {
    const api = window.morvanePlayground;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    api.paints.length = 0;
    const canvas = document.getElementById('picture');
    const box = canvas.getBoundingClientRect();
    const zoom = box.width / canvas.width;
    const at = (x, y) => ({clientX: box.left + (x + 0.5) * zoom, clientY: box.top + (y + 0.5) * zoom,
      pointerId: 1, bubbles: true, button: 0, buttons: 1, isPrimary: true});
    canvas.dispatchEvent(new PointerEvent('pointerdown', at(105, 25)));
    const firstMove = new PointerEvent('pointermove', at(106, 25));
    canvas.dispatchEvent(firstMove);
    for (let k = 2; k <= 20; k++) canvas.dispatchEvent(new PointerEvent('pointermove', at(105 + k, 25)));
    const before = api.paints.length;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    canvas.dispatchEvent(new PointerEvent('pointerup', at(125, 25)));
    return {before, paints: api.paints.slice(), first: firstMove.timeStamp, scene: api.scene()};
  });
  assert.equal(got.before, 0, 'nothing painted inside the handlers');
  assert.equal(got.paints.length, 1);
  assert.equal(got.paints[0].input, got.first);
  assert.ok(got.paints[0].painted >= got.paints[0].input);
  assert.match(got.scene, /^MorvaneBlt 1 120 20 0 128$/m);
  await hook('undo');
  assert.match(await hook('scene'), /^MorvaneBlt 1 100 20 0 128$/m);
});

test('hovering fills the inspector in its own place and moves nothing', {skip}, async () => {
  const stage = await page.locator('#stage').boundingBox();
  const inspector = await page.locator('#inspector').boundingBox();
  const [x, y] = await clientOf(55, 55);
  await page.mouse.move(x, y);
  await frame();
  assert.match(await page.textContent('#inspector'), /^\(55, 55\) {2}before the draws/);
  assert.match(await page.textContent('#inspector'), /line 9: \w+ surface 1 /);
  assert.deepEqual(await page.locator('#inspector').boundingBox(), inspector);
  assert.deepEqual(await page.locator('#stage').boundingBox(), stage);
});

test('zoom keeps the point under the pointer where it was, and a zoomed picture pans', {skip}, async () => {
  await hook('setText', 'display 320 240 32\nsurface 0 wheel 64 64 0 0 0\npaint screen 0 0 checker 320 240 8 0 0 0 255 255 255\nMorvaneBlt 0 200 150 0 255\n');
  await page.fill('#zoom', '2');
  const stage = await page.locator('#stage').boundingBox();
  const [cx, cy] = [stage.x + stage.width * 0.6, stage.y + stage.height * 0.6];
  const under = async () => {
    const box = await page.locator('#picture').boundingBox();
    const zoom = box.width / 320;
    return [(cx - box.x) / zoom, (cy - box.y) / zoom, zoom];
  };
  const [px, py] = await under();
  await page.mouse.move(cx, cy);
  for (let k = 0; k < 3; k++) await page.mouse.wheel(0, -100);
  await frame();
  const [qx, qy, zoom] = await under();
  assert.equal(zoom, 5);
  assert.equal(await page.textContent('#zoom-value'), '5x');
  assert.ok(Math.abs(qx - px) < 1 && Math.abs(qy - py) < 1, `(${px}, ${py}) went to (${qx}, ${qy})`);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('picture')).imageRendering), 'pixelated');
  // Alt and drag pans.
  const scrolled = await page.evaluate(() => document.getElementById('stage').scrollLeft);
  await page.keyboard.down('Alt');
  await page.mouse.down();
  await page.mouse.move(cx - 50, cy, {steps: 3});
  await page.mouse.up();
  await page.keyboard.up('Alt');
  assert.equal(await page.evaluate(() => document.getElementById('stage').scrollLeft), scrolled + 50);
  await page.fill('#zoom', '2');
});

test('a number a field cannot take is marked with the reason, and the scene keeps the last good one', {skip}, async () => {
  await hook('setText', LAYERED);
  await hook('select', [0]);
  const scene = await hook('scene');
  for (const [field, typed, why] of [['#width', '5000', 'at most 4096'], ['#width', '0', 'at least 1'],
    ['#height', 'ten', 'not a whole number'], ['#editor [aria-label="x"]', '12.5', 'not a whole number']]) {
    await page.fill(field, typed);
    await frame();
    assert.match(await page.getAttribute(field, 'class'), /invalid/, field);
    assert.match(await page.locator(field).locator('xpath=..').locator('.why').textContent(), new RegExp(`^${why} \\(kept \\d+\\)$`));
    assert.equal(await hook('scene'), scene);
  }
  await page.fill('#width', '200');
  await frame();
  assert.doesNotMatch(await page.getAttribute('#width', 'class') || '', /invalid/);
  assert.match(await hook('scene'), /^display 200 120 32$/m);
});

test('dropped pictures start keyed when they have transparent pixels, and undo takes them away', {skip}, async () => {
  await hook('setText', 'display 64 64 32\n');
  const pngs = generatedPngs();
  const added = await page.evaluate((files) => {
    const list = new DataTransfer();
    for (const [name, bytes] of files) list.items.add(new File([new Uint8Array(bytes)], name, {type: 'image/png'}));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', {dataTransfer: list, bubbles: true, cancelable: true}));
  }, [['rgba16.png', Array.from(pngs['rgba16.png'])], ['rgb16.png', Array.from(pngs['rgb16.png'])]]);
  void added;
  await page.waitForFunction(() => /rgb16\.png/.test(window.morvanePlayground.scene()));
  assert.match(await page.textContent('#images'), /rgba16\.png \(40x24\).*rgb16\.png \(40x24\)/);
  const scene = await hook('scene');
  assert.match(scene, /^surface 1 file rgb16\.png$/m);
  assert.match(scene, /^surface 0 file rgba16\.png key auto$/m);
  // Both files were one step.
  await hook('undo');
  assert.equal(await hook('scene'), 'display 64 64 32\n');
  assert.doesNotMatch(await page.textContent('#images'), /rgb16/);
  await hook('redo');
  assert.match(await page.textContent('#images'), /rgb16\.png/);
  // "Add surface" makes a picture's surface or any pattern.
  for (const pattern of ['fill', 'gradient', 'vgradient', 'checker', 'radial', 'wheel']) {
    await page.selectOption('#new-surface', 'pattern:' + pattern);
    await page.click('#add-surface');
    await frame();
  }
  const surfaces = (await hook('scene')).split('\n').filter((l) => l.startsWith('surface '));
  assert.deepEqual(surfaces.slice(2).map((l) => l.split(' ').slice(0, 3).join(' ')),
    ['surface 2 fill', 'surface 3 gradient', 'surface 4 vgradient', 'surface 5 checker', 'surface 6 radial', 'surface 7 wheel']);
  assert.ok(!(await page.isVisible('#message')), await page.textContent('#message'));
});

test('a scene opened names every missing picture, and a saved file is named after it', {skip}, async () => {
  const scene = 'display 64 64 32\nsurface 0 file art/frog.png\n# two more\nsurface 1 file art/pond.png\nsurface 2 file art/rgb16.png\n';
  await page.setInputFiles('#open-scene', {name: 'frogs.scene', mimeType: 'text/plain', buffer: Buffer.from(scene)});
  await page.waitForFunction((s) => window.morvanePlayground.scene() === s, scene);
  const message = await page.textContent('#message');
  assert.match(message, /line 2: art\/frog\.png\n {2}line 4: art\/pond\.png$/);
  assert.ok(await page.isVisible('#error-line'));
  assert.equal(await hook('text'), scene);
  const [sceneFile] = await Promise.all([page.waitForEvent('download'), page.click('#save-scene')]);
  assert.equal(sceneFile.suggestedFilename(), 'frogs.scene');
  assert.equal(fs.readFileSync(await sceneFile.path(), 'utf8'), scene);
  const shown = await page.evaluate(() => {
    const p = window.morvanePlayground.picture();
    return {width: p.width, rgba: Array.from(p.rgba)};
  });
  const [pngFile] = await Promise.all([page.waitForEvent('download'), page.click('#save-png')]);
  assert.equal(pngFile.suggestedFilename(), 'frogs.png');
  const saved = readPng(fs.readFileSync(await pngFile.path()));
  assert.equal(saved.width, shown.width);
  assert.deepEqual(Array.from(saved.rgba), shown.rgba);

  // A UTF-16 scene is named as such and changes nothing.
  const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('display 64 64 32\n', 'utf16le')]);
  await page.setInputFiles('#open-scene', {name: 'wide.scene', mimeType: 'text/plain', buffer: utf16});
  await page.waitForFunction(() => /UTF-16/.test(document.getElementById('message').textContent));
  assert.equal(await page.textContent('#message'),
    'wide.scene: error: this scene is UTF-16 text (little-endian); save it as UTF-8, which is what a scene is, and open it again');
  assert.equal(await hook('scene'), scene);
  // So is a picture opened as a scene.
  await page.setInputFiles('#open-scene', path.join(here, '../samples/rating.png'));
  await page.waitForFunction(() => /PNG picture, not a scene/.test(document.getElementById('message').textContent));
  assert.equal(await hook('scene'), scene);
});

test('copying the script lines says so', {skip}, async () => {
  await hook('setText', LAYERED);
  await page.click('#tabs [data-tab=script]');
  await page.click('#copy-script');
  await page.waitForFunction(() => document.getElementById('copy-status').textContent !== '');
  assert.match(await page.textContent('#copy-status'), /^(Copied 3 lines\.|The browser did not allow copying)/);
  await page.click('#tabs [data-tab=text]');
});

test('the help panel, a built-in example and the host calls of the selected draw', {skip}, async () => {
  await page.click('#tabs [data-tab=help]');
  assert.ok(await page.isVisible('#help'));
  assert.match(await page.textContent('#help h1'), /^The scene language$/);
  assert.match(await page.textContent('#help'), /MorvaneBltFastRectA/);
  assert.ok(await page.locator('#help a[href*="commands"]').count() > 0, 'a link to the command reference');

  // Every cookbook example opens with its pictures, in one click.
  await page.click('#examples-box summary');
  const examples = await page.locator('#examples button').allTextContents();
  assert.ok(examples.includes('cookbook-shadow'), examples.join(', '));
  for (let k = 0; k < examples.length; k++) {
    await page.locator('#examples button').nth(k).click();
    await frame();
    assert.equal((await lastRun()).error, '', examples[k]);
    assert.ok(!(await page.isVisible('#message')), await page.textContent('#message'));
    assert.match(await hook('text'), /^display /m);
  }
  await page.click('#examples-box summary');

  await hook('setText', LAYERED);
  await hook('select', [1]);
  await page.click('#tabs [data-tab=trace]');
  assert.match(await page.textContent('#trace'), /^playground\.scene:9: MorvaneBlt 1 50 50 0 255\n\s+host: /);
  await hook('select', [2]);
  assert.match(await page.textContent('#trace'), /^playground\.scene:10: MorvaneBlt 1 100 20 0 128\n/);
  await page.click('#tabs [data-tab=text]');
});

function longScene(lines) {
  const out = ['display 640 480 32', 'surface 0 fill 8 8 255 255 255'];
  for (let i = out.length; i < lines; i++) out.push(`MorvaneBlt 0 ${(i * 7) % 640} ${(i * 13) % 480} ${i % 3} 16`);
  return out.join('\n') + '\n';
}

test('a long scene makes rows only for what is in view, and a very long one is edited as text', {skip}, async () => {
  await hook('setText', longScene(10000));
  assert.ok(await page.locator('#layers .layer').count() < 60);
  assert.equal(await page.evaluate(() => document.getElementById('layers-space').style.height), `${9998 * 22}px`);
  await page.evaluate(() => { const l = document.getElementById('layers'); l.scrollTop = l.scrollHeight; });
  await frame();
  assert.equal(await page.locator('#layers .layer').last().getAttribute('data-line'), '10000');
  // A change to the last draw is one line of the text.
  await hook('select', [9997]);
  await page.fill('#editor [aria-label="x"]', '3');
  await frame();
  assert.match((await hook('scene')).split('\n')[9999], /^MorvaneBlt 0 3 /);

  const result = await hook('run', longScene(100000));
  assert.equal(result.error, '');
  assert.ok(await page.isVisible('#text-only'));
  assert.match(await page.textContent('#text-only'), /100,000 lines.*edited as text/);
  assert.ok(!(await page.isVisible('#editing')));
  assert.equal((await hook('picture')).width, 640);
  await page.click('#tabs [data-tab=lines]');
  assert.match(await page.textContent('#lines'), /MorvaneBlt 0 \d+ \d+ \d 16 -> 0$/);
  await page.click('#tabs [data-tab=text]');
  await hook('setText', LAYERED);
  assert.ok(await page.isVisible('#editing'));
});

test('the picture stays in view while the last draw\'s controls are used, at three window sizes', {skip}, async () => {
  const lines = ['display 1280 720 32'];
  for (let s = 0; s < 10; s++) lines.push(`surface ${s} radial ${40 + 8 * s} 48 255 ${25 * s} 0 0 0 ${20 * s}`);
  lines.push('paint screen 0 0 vgradient 1280 720 30 30 60 90 120 160');
  for (let d = 0; d < 60; d++) lines.push(`MorvaneBlt ${d % 10} ${(d * 97) % 1200} ${(d * 53) % 660} ${d % 3} 200`);
  await hook('setText', lines.join('\n') + '\n');
  for (const [width, height] of [[1024, 768], [1280, 720], [1920, 1080]]) {
    await page.setViewportSize({width, height});
    await page.click('#zoom-out');
    await hook('select', [59]);
    const field = page.locator('#editor [aria-label="opacity"]');
    await field.scrollIntoViewIfNeeded();
    await field.fill(String(100 + width % 7));
    await frame();
    const inView = (b) => b.x >= 0 && b.y >= 0 && b.x + b.width <= width + 0.5 && b.y + b.height <= height + 0.5;
    const stage = await page.locator('#stage').boundingBox();
    assert.ok(inView(stage), `the picture's box at ${width}x${height}: ${JSON.stringify(stage)}`);
    assert.ok(stage.height >= 200, `the picture's box at ${width}x${height} is ${stage.height} px high`);
    assert.ok(inView(await field.boundingBox()), `the field at ${width}x${height}`);
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0);
    await page.screenshot({path: path.join(shots, `playground-${width}x${height}.png`)});
  }
  await page.setViewportSize({width: 1280, height: 900});
});

// A red square that crosses the screen and fades in, over one that stays.
const ANIMATED = `display 160 120 32
frames 12
fps 30
surface 0 fill 20 20 255 0 0
clear 0 0 0
MorvaneBlt 0 0..110 10 0 1..255   # crossing
MorvaneBlt 0 50 60 1 255
`;
const frameOf = (k) => page.evaluate((n) => Array.from(window.morvanePlayground.picture(n).rgba), k);

test('frames: the slider scrubs, playing moves on and loops, pause stays, typing while playing keeps the text', {skip}, async () => {
  assert.equal((await hook('setText', ANIMATED)).error, '');
  assert.deepEqual(await hook('frames'), {count: 12, fps: 30});
  assert.equal(await page.getAttribute('#frame-slider', 'max'), '11');
  assert.equal(await page.inputValue('#fps'), '30');
  assert.equal(await page.inputValue('#frame-count'), '12');

  // Scrubbing shows that frame: its picture, its lines, its number in the inspector.
  await page.locator('#frame-slider').fill('7');
  await frame();
  assert.equal(await hook('frame'), 7);
  assert.deepEqual(await pictureBytes(), await frameOf(7));
  assert.notDeepEqual(await pictureBytes(), await frameOf(6));
  assert.equal(await page.textContent('#frame-value'), 'frame 7/11');
  const [x, y] = await clientOf(75, 15);
  await page.mouse.move(x, y);
  await frame();
  assert.match(await page.textContent('#inspector'), /^frame 7 {2}\(75, 15\)/);
  assert.match(await page.textContent('#inspector'), /line 6: source surface 0/);
  await page.click('#tabs [data-tab=lines]');
  assert.match(await page.textContent('#lines'), /playground\.scene:6\[frame 7\]: MorvaneBlt 0 70 10 0 162 -> 0/);
  await page.click('#tabs [data-tab=script]');
  assert.match(await page.textContent('#script'), /^MorvaneBlt 0, 70, 10, 0, 162$/m);
  assert.match(await page.textContent('#script-frame'), /frame 7/);
  await page.click('#tabs [data-tab=text]');

  // Playing moves on from the frame on show and comes round again; pausing stays.
  await page.click('#play');
  assert.equal(await page.textContent('#play'), 'Pause');
  await page.waitForFunction(() => window.morvanePlayground.frame() < 7);
  await page.click('#play');
  const paused = await hook('frame');
  assert.equal(await hook('playing'), false);
  await page.waitForTimeout(200);
  assert.equal(await hook('frame'), paused);
  assert.deepEqual(await pictureBytes(), await frameOf(paused));
  // The frames played were shown in order, each at most once a round.
  const shown = await page.evaluate(() => window.morvanePlayground.paints.map((p) => p.shown));
  assert.ok(shown.includes(11) && shown.includes(0), JSON.stringify(shown));

  // Without loop it stops on the last frame.
  await page.uncheck('#loop');
  await hook('showFrame', 9);
  await page.click('#play');
  await page.waitForFunction(() => !window.morvanePlayground.playing());
  assert.equal(await hook('frame'), 11);
  assert.equal(await page.textContent('#play'), 'Play');
  // Play again from the end starts from the first frame.
  await page.click('#play');
  await page.waitForFunction(() => !window.morvanePlayground.playing());
  await page.check('#loop');

  // Typing while it plays: the text is kept and runs; undo works after.
  await page.click('#play');
  const box = page.locator('#scene-text');
  await box.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('MorvaneBlt 0 5 5 2 99\n');
  await frame();
  assert.equal(await hook('playing'), true);
  assert.equal(await hook('scene'), ANIMATED + 'MorvaneBlt 0 5 5 2 99\n');
  assert.equal(await hook('text'), await hook('scene'));
  await page.click('#play');
  assert.equal((await lastRun()).draws.length, 3);
  await page.locator('#stage').focus();
  await hook('undo');
  assert.equal(await hook('scene'), ANIMATED);

  // The rate and the count are the scene's lines.
  await page.fill('#fps', '12');
  await frame();
  assert.match(await hook('scene'), /^fps 12$/m);
  assert.deepEqual(await hook('frames'), {count: 12, fps: 12});
  await page.fill('#frame-count', '4');
  await frame();
  assert.match(await hook('scene'), /^frames 4$/m);
  assert.ok(await hook('frame') <= 3);
  assert.equal(await page.getAttribute('#frame-slider', 'max'), '3');
  // "Save animation" saves every frame as an animated PNG.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-apng')]);
  assert.match(download.suggestedFilename(), /-animation\.png$/);
  const saved = fs.readFileSync(await download.path());
  assert.equal(saved.subarray(1, 4).toString('latin1'), 'PNG');
  assert.equal(saved.readUInt32BE(saved.indexOf('acTL') + 4), 4);
  // A still scene gets the lines after its display line.
  await hook('setText', 'display 16 16 32\nclear 1 2 3\n');
  assert.equal(await page.isDisabled('#play'), true);
  await page.fill('#fps', '20');
  await page.fill('#frame-count', '3');
  await frame();
  assert.equal(await hook('scene'), 'display 16 16 32\nframes 3\nfps 20\nclear 1 2 3\n');
  assert.equal(await page.isDisabled('#play'), false);
});

test('a ramp is edited as its two ends; a value becomes a ramp and a ramp a value', {skip}, async () => {
  assert.equal((await hook('setText', ANIMATED)).error, '');
  await hook('select', [0]);
  const f = (label) => `#editor [aria-label="${label}"]`;
  assert.equal(await page.inputValue(f('x from')), '0');
  assert.equal(await page.inputValue(f('x to')), '110');
  assert.equal(await page.getAttribute(f('x ramp'), 'aria-pressed'), 'true');
  assert.equal(await page.getAttribute(f('y ramp'), 'aria-pressed'), 'false');
  await page.fill(f('x to'), '90');
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 0\.\.90 10 0 1\.\.255 {3}# crossing$/m);
  await page.click(f('y ramp'));
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 0\.\.90 10\.\.10 0 1\.\.255 {3}# crossing$/m);
  await page.fill(f('y to'), '40');
  await page.check(f('opacity there and back'));
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 0\.\.90 10\.\.40 0 1\.\.255\.\.1 {3}# crossing$/m);
  await hook('showFrame', 11);
  assert.match((await lastRun()).lines.join('\n'), /\[frame 11\]: MorvaneBlt 0 90 40 0 1 -> 0/);
  // Nudged, a ramp moves whole.
  await page.locator('#stage').focus();
  await page.keyboard.press('ArrowRight');
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 1\.\.91 10\.\.40 /m);
  // Back to one number: the ramp's first frame.
  await page.click(f('y ramp'));
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 1\.\.91 10 0 1\.\.255\.\.1 {3}# crossing$/m);
  assert.equal(await page.inputValue(f('y')), '10');
  // A step that wraps shows its three numbers.
  await hook('setText', ANIMATED.replace('0..110', '0+16%48'));
  await hook('select', [0]);
  assert.deepEqual(await Promise.all(['x start', 'x step', 'x wraps at'].map((l) => page.inputValue(f(l)))), ['0', '16', '48']);
  await page.fill(f('x step'), '-8');
  await frame();
  assert.match(await hook('scene'), /^MorvaneBlt 0 0\+-8%48 10 /m);
  // Each change was a step of the history.
  await hook('undo');
  assert.match(await hook('scene'), /^MorvaneBlt 0 0\+16%48 10 /m);
});

// The playback controls at three window sizes, on an animated scene.
test('the frames\' controls fit at three window sizes', {skip}, async () => {
  assert.equal((await hook('setText', ANIMATED)).error, '');
  await hook('select', [0]);
  await hook('showFrame', 5);
  for (const [width, height] of [[1024, 768], [1280, 720], [1920, 1080]]) {
    await page.setViewportSize({width, height});
    await frame();
    for (const id of ['#play', '#frame-slider', '#frame-value', '#fps', '#frame-count', '#loop']) {
      const b = await page.locator(id).boundingBox();
      assert.ok(b && b.x >= 0 && b.x + b.width <= width + 0.5 && b.y + b.height <= height + 0.5, `${id} at ${width}x${height}`);
    }
    const slider = await page.locator('#frame-slider').boundingBox();
    assert.ok(slider.width >= 60, `the slider is ${slider.width} px wide at ${width}x${height}`);
    await page.screenshot({path: path.join(shots, `playground-frames-${width}x${height}.png`)});
  }
  await page.setViewportSize({width: 1280, height: 900});
});

test('a bad file is reported and changes nothing', {skip}, async () => {
  await hook('setText', LAYERED);
  const scene = await hook('scene');
  const images = await page.textContent('#images');
  for (const file of [{name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('plain text, not a picture')}]) {
    await page.setInputFiles('#file-input', file);
    await page.waitForFunction((n) => document.getElementById('message').textContent.includes(n), file.name);
    assert.match(await page.textContent('#message'), new RegExp(`'${file.name}' is not a PNG that can be read`));
  }
  assert.equal(await page.textContent('#images'), images);
  assert.equal(await hook('scene'), scene);
});

// The README's picture: the samples drawn a few ways, one pixel inspected,
// on the page as the tests above left it.  Only the playground-picture
// target sets MORVANE_SCREENSHOT, since the picture is a tracked file; there
// a missing browser is a failure.
const screenshot = process.env.MORVANE_SCREENSHOT;
test('the README screenshot', {skip: !screenshot && 'MORVANE_SCREENSHOT names the picture to take'}, async () => {
  assert.ok(!reason, `cannot take the picture: ${reason}`);
  await page.setInputFiles('#file-input', path.join(here, '../samples/semaphore.png'));
  await page.waitForFunction(() => document.getElementById('images').textContent.includes('semaphore.png'));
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
  const [x, y] = await clientOf(160, 100);
  await page.mouse.move(x, y);
  await frame();
  await page.screenshot({path: screenshot});
});

test('the page logs no error and asks for nothing outside itself', {skip}, async () => {
  assert.deepEqual(browser.errors, []);
  assert.deepEqual(browser.requests, []);
});
