// The page in a browser without WebAssembly SIMD: it must fall back to its
// scalar module, and that module's pictures equal the native tool's.  The
// browser is made to lack SIMD before the page's scripts run: every module
// that uses a 128-bit vector type is refused by validation, compilation and
// instantiation, as a browser without SIMD refuses it.  Likewise a browser
// with SIMD but without WebAssembly's exceptions (modules with a tag section
// refused), which the SIMD module throws with.
//   MORVANE_PLAYGROUND=playground.html MORVANE_PREVIEW=morvane-preview node --test fallback.test.mjs
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {missing, openPage, servePage} from './browser.mjs';
import {cases} from './cases.mjs';
import {exactnessTests, pagePath, reasonToSkip} from './exactness.mjs';

function without(feature) {
  // For SIMD: true when the module's function types or locals hold a v128
  // (0x7b), as a module whose code uses SIMD does.  For exceptions: true
  // when it has a tag section (13), which every module that throws them has.
  function uses(source) {
    let bytes;
    if (source instanceof ArrayBuffer) bytes = new Uint8Array(source);
    else if (ArrayBuffer.isView(source)) bytes = new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
    else return false;
    let at = 8;
    const leb = () => {
      let value = 0;
      let shift = 0;
      let b;
      do {
        b = bytes[at++];
        value += (b & 127) * 2 ** shift;
        shift += 7;
      } while (b & 128 && at < bytes.length);
      return value;
    };
    while (at < bytes.length) {
      const id = bytes[at++];
      const end = leb() + at;
      if (feature === 'exceptions') {
        if (id === 13) return true;
      } else if (id === 1) {  // types: form, parameters, results
        for (let n = leb(); n > 0; n--) {
          at++;
          for (let vector = 0; vector < 2; vector++) {
            for (let m = leb(); m > 0; m--) if (bytes[at++] === 0x7b) return true;
          }
        }
      } else if (id === 10) {  // code: each body's local declarations
        for (let n = leb(); n > 0; n--) {
          const bodyEnd = leb() + at;
          for (let m = leb(); m > 0; m--) {
            leb();
            if (bytes[at++] === 0x7b) return true;
          }
          at = bodyEnd;
        }
      }
      at = end;
    }
    return false;
  }
  const refused = () => new WebAssembly.CompileError(`WebAssembly ${feature} is not supported here`);
  const wasm = WebAssembly;
  const {validate, compile, instantiate, Module} = wasm;
  window.refusedModules = 0;
  const refuses = (source) => {
    const used = uses(source);
    if (used) window.refusedModules += 1;
    return used;
  };
  wasm.validate = (source, ...rest) => !refuses(source) && validate.call(wasm, source, ...rest);
  wasm.compile = (source, ...rest) => (refuses(source) ? Promise.reject(refused()) : compile.call(wasm, source, ...rest));
  wasm.instantiate = (source, ...rest) =>
    (refuses(source) ? Promise.reject(refused()) : instantiate.call(wasm, source, ...rest));
  // A streamed module cannot be looked at before it compiles: the page is
  // one file and streams none, so any attempt is refused.
  wasm.compileStreaming = wasm.instantiateStreaming = () => Promise.reject(refused());
  wasm.Module = function (source, ...rest) {
    if (refuses(source)) throw refused();
    return new Module(source, ...rest);
  };
  wasm.Module.prototype = Module.prototype;
  Object.assign(wasm.Module, Module);
}

// A few of the cases: every command in each mode and in two formats, the
// decoders, and surfaces that fail.
const chosen = ['every command, 32 bits, mode 0', 'every command, 16 bits, mode 1', 'every command, 8 bits, mode 2',
  'every kind of PNG, 24 bits', 'surfaces that fail'];
const some = cases.filter((c) => chosen.includes(c.name));
assert.equal(some.length, chosen.length);

const reason = await reasonToSkip(missing);
if (reason) console.log(`# skipped: ${reason}`);
const browser = exactnessTests({cases: some, reason,
  open: (address) => openPage(address, '', {initScript: without, initArg: 'simd'}), serve: servePage});

test('without SIMD the page refuses its SIMD module and runs the scalar one', {skip: reason || false}, async () => {
  const {page} = browser();
  assert.equal(await page.evaluate(() => window.morvanePlayground.build), 'scalar');
  assert.ok(await page.evaluate(() => window.refusedModules) > 0, 'the page never asked for SIMD');
  assert.match(await page.textContent('#build'), /scalar/);
});

test('without WebAssembly exceptions the page runs its scalar module too', {skip: reason || false}, async () => {
  const plain = await openPage(pagePath, '', {initScript: without, initArg: 'exceptions'});
  try {
    await plain.page.evaluate(() => window.morvanePlayground.ready);
    assert.equal(await plain.page.evaluate(() => window.morvanePlayground.build), 'scalar');
    assert.ok(await plain.page.evaluate(() => window.refusedModules) > 0, 'the page never asked for exceptions');
    assert.equal((await plain.page.evaluate(() => window.morvanePlayground.run('display 4 4 32\nclear 1 2 3\n'))).error, '');
    assert.deepEqual(plain.errors, []);
  } finally {
    await plain.close();
  }
});

test('with SIMD the same page runs its SIMD module', {skip: reason || false}, async () => {
  const simd = await openPage(pagePath);
  try {
    assert.equal(await simd.page.evaluate(() => window.morvanePlayground.build), 'simd');
    assert.deepEqual(simd.errors, []);
  } finally {
    await simd.close();
  }
});
