// Every frame of an animated scene, as the page shows it and as it gives it
// to scripts, equals morvane-preview's frame on every pixel; the lines the
// page prints for a frame are the tool's lines of that frame; the animation
// it saves holds the frames of the one the tool writes.  Shared by the
// browser tests: frameTests({reason, open}) in the browser open() opens.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {addImages} from './browser.mjs';
import {allFiles, firstDifference, tool} from './exactness.mjs';
import {readApng, readPng} from './pngs.mjs';

const pictures = `surface 0 file bee.png key auto
surface 1 file gradient.png as alpha
surface 2 file rgba16.png as sheet key 255 0 255 threshold 100
paint screen 0 0 checker 64 48 8 40 40 60 200 180 160
`;

// Small scenes of few frames, so that every frame of every one is compared.
const cases = [
  {name: 'fades in every mode, opacities through 128, 255 and past 255, and out to 0', scene: `display 64 48 32
frames 7
fps 24
${pictures}MorvaneBlt 0 -8 0 0 1..255
MorvaneBlt 0 8 4 1 255..0
MorvaneBltFast 0 24 0 2 100..400
MorvaneBltA 0 -20 20 0 0..260 1
MorvaneBltRectA 0 30 20 4 4 40 24 1 128..512 1 0 0
`},
  {name: 'fades at 16 bits', scene: `display 48 40 16
frames 5
${pictures}MorvaneBlt 0 0 0 0 1..255
MorvaneBlt 0 10 -8 1 255..1
MorvaneBltFastA 0 -10 8 2 0..300 1
`},
  {name: 'a fade at 15 bits', scene: `display 48 40 15
frames 4
${pictures}MorvaneBlt 0 0 0 2 40..255
MorvaneBltA 0 0 0 0 255..1 1
`},
  {name: 'a fade at 24 bits', scene: `display 48 40 24
frames 4
${pictures}MorvaneBlt 0 0 0 1 1..256
`},
  {name: 'a sheet walk, forwards and backwards (A+S%M)', scene: `display 64 48 32
frames 6
fps 12
${pictures}MorvaneBltRect 0 0 0 0+16%48 0 16 16 0 255
MorvaneBltRect 0 20 0 0+-16%48 16 16 16 0 200
MorvaneBltRectA 2 0 24 0+8%32 0 16 16 0 255 2 0+8%32 0
ExBltRectA 0 40 24 8+-12%48 8 16 16 1 0+12%48 8
`},
  {name: 'a pulse there and back (A..B..A), on opacity and on x', scene: `display 64 48 32
frames 8
fps 60
${pictures}MorvaneBltFast 0 0 0 0 40..255..40
MorvaneBlt 0 0..30..0 10 1 255
MorvaneBltA 0 20 0..-20..0 0 1..200..1 1
`},
  {name: 'x and y ramps crossing every edge of the screen', scene: `display 40 30 32
frames 9
${pictures}MorvaneBlt 0 -60..60 -50..40 0 255
MorvaneBltRect 0 50..-30 20..-40 0 0 48 48 1 200
MorvaneBltFastRectA 0 -10..30 35..-20 -5..5 0 30..10 20 0 255 1 0..-8 0
ExBltFastA 0 45..-50 0 1
`},
  {name: 'paint lines that change with the frame', scene: `display 32 24 32
frames 5
surface 0 fill 8 8 255 255 255
paint screen 0 0 gradient 32 24 0..255 0 0 0 0 255..0
paint 0 0..6 0 fill 2 8 255..0..255 0 0
MorvaneBlt 0 0..24 8 0 255
`},
  {name: 'a step out of 32 bits is an error naming the line and the frame', scene: `display 16 16 32
frames 4
surface 0 fill 4 4 255 0 0
MorvaneBlt 0 0+1000000000%4000000000 0 0 255
`},
];

export function frameTests({reason, open}) {
  const skip = reason || false;
  let browser;
  let folder;
  before(async () => {
    if (reason) return;
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'playground-frames-'));
    const files = allFiles();
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);
    browser = await open();
    const errors = await addImages(browser.page, files);
    assert.deepEqual(errors, Object.fromEntries(Object.keys(files).map((name) => [name, ''])));
  });
  after(async () => {
    if (browser) await browser.close();
    if (folder) fs.rmSync(folder, {recursive: true, force: true});
  });

  // The tool's stills of every frame, and its printed lines for each frame:
  // the lines before frame 0's (the surfaces' keys) belong to every frame, as
  // the page prints them on each run.
  function native(scene) {
    fs.writeFileSync(path.join(folder, 'playground.scene'), scene);
    for (const f of fs.readdirSync(folder)) if (f.startsWith('out-frame-')) fs.rmSync(path.join(folder, f));
    const run = spawnSync(tool, ['--each-frame', '-o', 'out.png', 'playground.scene'], {cwd: folder, encoding: 'utf8'});
    if (run.status !== 0) return {ok: false, error: run.stderr.trim()};
    const lines = run.stdout.split('\n').filter((l) => l !== '' && !/^wrote /.test(l));
    const first = lines.findIndex((l) => /\[frame \d+\]/.test(l));
    const common = lines.slice(0, first);
    const byFrame = [];
    let current = -1;
    for (const line of lines.slice(first)) {
      const found = /\[frame (\d+)\]/.exec(line);
      if (found) current = Number(found[1]);
      (byFrame[current] = byFrame[current] || common.slice()).push(line);
    }
    const stills = fs.readdirSync(folder).filter((f) => f.startsWith('out-frame-')).sort();
    return {ok: true, lines: byFrame, frames: stills.map((f) => readPng(fs.readFileSync(path.join(folder, f))))};
  }

  // Runs `script` in the page with the hook as `hook`; pictures it returns
  // come back as base64 and are turned into bytes here.
  async function inPage(script, arg) {
    const got = await browser.page.evaluate(([body, a]) => {
      const hook = window.morvanePlayground;
      const encode = (picture) => {
        if (!picture) return null;
        const parts = [];
        for (let i = 0; i < picture.rgba.length; i += 0x8000) {
          parts.push(String.fromCharCode.apply(null, picture.rgba.subarray(i, i + 0x8000)));
        }
        return {width: picture.width, height: picture.height, rgba: btoa(parts.join(''))};
      };
      return new Function('hook', 'encode', 'arg', body)(hook, encode, a);
    }, [script, arg]);
    const decode = (p) => p && {...p, rgba: new Uint8Array(Buffer.from(p.rgba, 'base64'))};
    return {...got, pictures: (got.pictures || []).map(decode)};
  }

  function samePicture(got, expected, what) {
    assert.ok(got, `${what}: the page gave no picture`);
    assert.equal(`${got.width}x${got.height}`, `${expected.width}x${expected.height}`, what);
    assert.equal(firstDifference(got.rgba, expected.rgba, got.width), null, what);
  }

  for (const c of cases) {
    test(c.name, {skip}, async () => {
      const expected = native(c.scene);
      // Every frame through picture(k), then some shown as the slider shows
      // them: their picture and their lines.
      const page = await inPage(`
        const result = hook.run(arg);
        if (!result.ok) return {result, frames: hook.frames()};
        const frames = hook.frames();
        const pictures = [];
        for (let k = 0; k < frames.count; k++) pictures.push(encode(hook.picture(k)));
        const shown = [];
        for (const k of [frames.count - 1, 0, Math.floor(frames.count / 2)]) {
          const r = hook.showFrame(k);
          shown.push({k, ok: r.ok, frame: hook.frame(), lines: hook.result().lines});
          pictures.push(encode(hook.picture()));
        }
        return {result, frames, pictures, shown};`, c.scene);
      assert.equal(page.result.error, expected.ok ? '' : expected.error);
      assert.equal(page.result.ok, expected.ok);
      if (!expected.ok) return;
      const count = expected.frames.length;
      // The scene moves: a page that showed one frame throughout would fail.
      assert.ok(expected.frames.some((f) => firstDifference(f.rgba, expected.frames[0].rgba, f.width) !== null));
      assert.equal(page.frames.count, count);
      assert.equal(page.frames.fps, Number((/^fps (\d+)$/m.exec(c.scene) || [0, 30])[1]));
      for (let k = 0; k < count; k++) samePicture(page.pictures[k], expected.frames[k], `picture(${k})`);
      page.shown.forEach((s, n) => {
        assert.ok(s.ok);
        assert.equal(s.frame, s.k);
        assert.deepEqual(s.lines, expected.lines[s.k], `the lines of frame ${s.k}`);
        samePicture(page.pictures[count + n], expected.frames[s.k], `frame ${s.k} on show`);
      });
    });
  }

  // The animation the page saves and the one the tool writes (--frames) hold
  // the same frames at the same rate, looping for ever.
  test('the animation the page saves has the tool\'s frames', {skip}, async () => {
    const scene = cases.find((c) => c.name.startsWith('a sheet walk')).scene;
    const expected = native(scene);
    const run = spawnSync(tool, ['--frames', 'anim.png', 'playground.scene'], {cwd: folder, encoding: 'utf8'});
    assert.equal(run.status, 0, run.stderr);
    const written = readApng(fs.readFileSync(path.join(folder, 'anim.png')));
    const saved = await browser.page.evaluate(async (text) => {
      const hook = window.morvanePlayground;
      hook.run(text);
      hook.showFrame(3);
      const bytes = await hook.apng();
      return {bytes: bytes && btoa(String.fromCharCode(...bytes)), frame: hook.frame(),
        hidden: document.getElementById('save-apng').hidden};
    }, scene);
    assert.equal(saved.hidden, false);
    assert.equal(saved.frame, 3);
    const page = readApng(Buffer.from(saved.bytes, 'base64'));
    for (const animation of [written, page]) {
      assert.equal(animation.plays, 0);
      assert.equal(animation.frames.length, expected.frames.length);
      animation.frames.forEach((f, k) => {
        assert.deepEqual(f.delay, [1, 12]);
        assert.equal(firstDifference(f.rgba, expected.frames[k].rgba, animation.width), null, `frame ${k}`);
      });
    }
  });

  test('a still scene is one frame at 30 a second, and picture(0) is its picture', {skip}, async () => {
    const page = await inPage(`
      hook.run('display 8 8 32\\nclear 1 2 3\\n');
      return {frames: hook.frames(), pictures: [encode(hook.picture()), encode(hook.picture(0)), encode(hook.picture(1))]};`);
    assert.deepEqual(page.frames, {count: 1, fps: 30});
    assert.deepEqual(page.pictures[1], page.pictures[0]);
    assert.equal(page.pictures[2], null);
  });

  test('the page reports no error and asks for nothing outside itself', {skip}, () => {
    assert.deepEqual(browser.errors, []);
    assert.deepEqual(browser.requests, []);
  });
}
