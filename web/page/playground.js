// The page: controls that write a scene, and the module that runs it with the
// plug-in's own code.  Every picture, line and note comes from the module;
// the page only shows them.
'use strict';
(function () {

// A module that uses WebAssembly SIMD (i8x16.popcnt of v128.const), for the
// feature test that picks the build.
const SIMD_TEST = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
  65, 0, 253, 15, 253, 98, 11]);

function chooseBuild() {
  const asked = new URLSearchParams(location.search).get('build');
  const builds = [];
  if (typeof morvanePlaygroundSimd === 'function' && WebAssembly.validate(SIMD_TEST)) {
    builds.push({name: 'simd', factory: morvanePlaygroundSimd});
  }
  if (typeof morvanePlaygroundScalar === 'function') builds.push({name: 'scalar', factory: morvanePlaygroundScalar});
  if (typeof morvanePlaygroundModule === 'function') builds.push({name: 'single', factory: morvanePlaygroundModule});
  return builds.find((b) => b.name === asked) || builds[0];
}

// The module's entry points, with strings and bytes carried across.
class Engine {
  constructor(module) { this.m = module; }
  withString(text, use) {
    const size = this.m.lengthBytesUTF8(text) + 1;
    const at = this.m._malloc(size);
    this.m.stringToUTF8(text, at, size);
    try { return use(at); } finally { this.m._free(at); }
  }
  json(address) { return JSON.parse(this.m.UTF8ToString(address)); }
  addImage(name, bytes) {
    const at = this.m._malloc(Math.max(1, bytes.length));
    this.m.HEAPU8.set(bytes, at);
    try {
      return this.withString(name, (n) => this.json(this.m._pg_add_image(n, at, bytes.length)));
    } finally { this.m._free(at); }
  }
  run(text) { return this.withString(text, (t) => this.json(this.m._pg_run(t))); }
  parse(text) { return this.withString(text, (t) => this.json(this.m._pg_parse(t))); }
  inspect(x, y) { return this.json(this.m._pg_inspect(x, y)); }
  trace(line) { return this.json(this.m._pg_trace(line)); }
  version() { return this.json(this.m._pg_version()); }
  rgba(width, height) {
    const at = this.m._pg_rgba();
    return this.m.HEAPU8.slice(at, at + width * height * 4);
  }
  samples() { return this.m.FS.readdir('/samples').filter((n) => n.endsWith('.png')); }
  sample(name) { return this.m.FS.readFile('/samples/' + name); }
  // The cookbook's scenes, and the pictures each names (art/NAME.png), which
  // a scene finds when added as NAME.png.
  examples() { return this.m.FS.readdir('/examples').filter((n) => n.endsWith('.scene')).sort(); }
  example(name) { return this.m.FS.readFile('/examples/' + name, {encoding: 'utf8'}); }
  examplePictures(text) {
    const parsed = this.parse(text);
    const names = parsed.ok ? parsed.surfaces.filter((s) => s.file).map((s) => s.file.split(/[\\/]/).pop()) : [];
    const art = new Set(this.m.FS.readdir('/examples/art'));
    return [...new Set(names)].filter((n) => art.has(n))
      .map((name) => ({name, bytes: this.m.FS.readFile('/examples/art/' + name)}));
  }
}

// ---- The scene the controls describe ----------------------------------

const COMMANDS = [
  ['MorvaneBlt', 'SURFACE X Y MODE OPACITY'],
  ['MorvaneBltFast', 'SURFACE X Y MODE OPACITY'],
  ['MorvaneBltRect', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY'],
  ['MorvaneBltFastRect', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY'],
  ['MorvaneBltA', 'SURFACE X Y MODE OPACITY MASK'],
  ['MorvaneBltFastA', 'SURFACE X Y MODE OPACITY MASK'],
  ['MorvaneBltRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY MASK MASKLEFT MASKTOP'],
  ['MorvaneBltFastRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MODE OPACITY MASK MASKLEFT MASKTOP'],
  ['ExBltA', 'SURFACE X Y MASK'],
  ['ExBltFastA', 'SURFACE X Y MASK'],
  ['ExBltRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MASK MASKLEFT MASKTOP'],
  ['ExBltFastRectA', 'SURFACE X Y LEFT TOP WIDTH HEIGHT MASK MASKLEFT MASKTOP'],
].map(([name, args]) => ({name, args: args.split(' ')}));
const commandNamed = (name) => COMMANDS.find((c) => c.name === name);
const INT_MIN = -2147483648;
const INT_MAX = 2147483647;

const state = {
  images: new Map(),  // file name -> {width, height}
  display: {width: 320, height: 240, bits: 32},
  background: {kind: 'colour', colour: [64, 64, 80], second: [144, 144, 160], surface: 0},
  surfaces: [],  // {file, key: null | [r, g, b] | 'auto', threshold, use, fail: [...]} or {raw: 'PATTERN ... OPTIONS'}
  steps: [],     // {kind: 'command', command, args} or {kind: 'raw', text}
  selected: -1,  // index into steps of the draw that dragging moves
  text: '',      // the scene as shown and run
  lines: new Map(),  // scene line -> index into steps, for the text last made
  last: null,    // the last successful run's result
};

function word(text) {
  return /^[^\s"#\\]+$/.test(text) ? text : '"' + text.replace(/[\\"]/g, (c) => '\\' + c) + '"';
}

function hex(colour) { return '#' + colour.map((c) => c.toString(16).padStart(2, '0')).join(''); }
function rgbOf(hexText) { return [1, 3, 5].map((i) => parseInt(hexText.slice(i, i + 2), 16)); }

function surfaceLine(s, i) {
  if (s.raw !== undefined) return `surface ${i} ${s.raw}`;
  let line = `surface ${i} file ${word(s.file)}`;
  if (s.key === 'auto') line += ' key auto';
  else if (s.key) line += ' key ' + s.key.join(' ');
  if (s.key && s.threshold !== 128) line += ' threshold ' + s.threshold;
  if (s.use !== 'picture') line += ' as ' + s.use;
  for (const f of s.fail) line += ' fail ' + f;
  return line;
}

function backgroundLines() {
  const b = state.background;
  const d = state.display;
  if (b.kind === 'colour') return ['clear ' + b.colour.join(' ')];
  if (b.kind === 'checker') {
    return [`paint screen 0 0 checker ${d.width} ${d.height} 16 ${b.colour.join(' ')} ${b.second.join(' ')}`];
  }
  if (b.kind === 'picture' && b.surface < state.surfaces.length) return [`MorvaneBltFast ${b.surface} 0 0 0 255`];
  return [];
}

// The scene text of the controls, noting which line each step is on.
function makeScene() {
  const d = state.display;
  const lines = [`display ${d.width} ${d.height} ${d.bits}`];
  state.surfaces.forEach((s, i) => lines.push(surfaceLine(s, i)));
  lines.push(...backgroundLines());
  state.lines = new Map();
  state.steps.forEach((step, i) => {
    lines.push(step.kind === 'command' ? step.command + ' ' + step.args.join(' ') : step.text);
    state.lines.set(lines.length, i);
  });
  return lines.join('\n') + '\n';
}

// The controls of a scene the module has parsed; its own text stays as it
// is until a control changes.
function loadParsed(parsed, text) {
  const source = text.split('\n');
  state.display = {...parsed.display};
  state.surfaces = parsed.surfaces.map((s) => {
    if (s.file === null) return {raw: source[s.line - 1].replace(/^\s*surface\s+\S+\s+/, '')};
    return {file: s.file, key: s.auto ? 'auto' : s.key, threshold: s.threshold, use: s.use, fail: s.fail};
  });
  let steps = parsed.steps;
  state.background = {...state.background, kind: 'none'};
  if (steps.length > 0 && steps[0].kind === 'clear') {
    state.background.kind = 'colour';
    state.background.colour = steps[0].colour;
    steps = steps.slice(1);
  }
  state.lines = new Map();
  state.steps = steps.map((s, i) => {
    state.lines.set(s.line, i);
    if (s.kind === 'command') return {kind: 'command', command: s.command, args: s.args};
    return {kind: 'raw', text: source[s.line - 1].trim()};
  });
  state.selected = state.steps.length - 1;
  state.text = text;
}

// ---- The page ---------------------------------------------------------

const $ = (id) => document.getElementById(id);
let engine = null;
let redrawQueued = false;

function element(tag, properties, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, properties || {});
  for (const c of children) e.append(c);
  return e;
}

function showMessage(text, info) {
  if (/cannot read PNG file '[^']*': No such file/.test(text)) {
    text += '\n(Add that picture to the page: drop it here or choose it, then run the scene again.)';
  }
  const box = $('message');
  box.textContent = text;
  box.className = info ? 'info' : '';
  box.hidden = !text;
}

function numberInput(value, min, max, onChange, label) {
  const input = element('input', {type: 'number', value: String(value), min: String(min), max: String(max)});
  if (label) input.setAttribute('aria-label', label);
  input.addEventListener('input', () => {
    const v = Number(input.value);
    if (input.value === '' || !Number.isInteger(v) || v < min || v > max) {
      input.setCustomValidity(`a whole number from ${min} to ${max}`);
      return;
    }
    input.setCustomValidity('');
    onChange(v);
  });
  return input;
}

// The declared surfaces, and the number chosen when it names none (a draw
// of an undeclared surface returns -1, as in a script).
function surfaceOptions(select, chosen) {
  const options = state.surfaces.map((s, i) =>
    element('option', {value: String(i), textContent: `${i}: ${s.raw !== undefined ? s.raw.split(' ')[0] : s.file}`,
      selected: i === chosen}));
  if (chosen !== undefined && (chosen < 0 || chosen >= state.surfaces.length)) {
    options.push(element('option', {value: String(chosen), textContent: `${chosen}: no surface`, selected: true}));
  }
  select.replaceChildren(...options);
}

// A control changed: the scene is made anew from the controls.
function changed(rebuild) {
  state.text = makeScene();
  if (rebuild) renderControls();
  queueRedraw();
}

function renderImages() {
  $('images').replaceChildren(...[...state.images].map(([name, size]) =>
    element('li', {textContent: `${name} (${size.width}x${size.height})`})));
}

function renderSurfaces() {
  const names = [...state.images.keys()];
  $('surfaces').replaceChildren(...state.surfaces.map((s, i) => {
    const li = element('li', {className: 'draw'});
    const remove = element('button', {type: 'button', textContent: 'Remove'});
    remove.addEventListener('click', () => removeSurface(i));
    if (s.raw !== undefined) {
      const raw = element('input', {value: s.raw, size: 34});
      raw.setAttribute('aria-label', `surface ${i}`);
      raw.addEventListener('change', () => { s.raw = raw.value; changed(false); });
      li.append(element('div', {className: 'row'}, element('label', {}, 'pattern ', raw), remove));
      return li;
    }
    const file = element('select');
    file.setAttribute('aria-label', `surface ${i} picture`);
    for (const n of new Set([...names, s.file])) file.append(element('option', {value: n, textContent: n, selected: n === s.file}));
    file.addEventListener('change', () => { s.file = file.value; changed(false); });
    const keyKind = element('select');
    keyKind.setAttribute('aria-label', `surface ${i} key`);
    for (const [v, t] of [['none', 'no key'], ['rgb', 'key R G B'], ['auto', 'key auto']]) {
      keyKind.append(element('option', {value: v, textContent: t,
        selected: v === (s.key === null ? 'none' : s.key === 'auto' ? 'auto' : 'rgb')}));
    }
    keyKind.addEventListener('change', () => {
      s.key = keyKind.value === 'none' ? null : keyKind.value === 'auto' ? 'auto' : [255, 0, 255];
      if (s.key === null) s.fail = s.fail.filter((f) => f !== 'colorkey');  // needs a key
      changed(true);
    });
    const row = element('div', {className: 'row'}, file, keyKind);
    if (Array.isArray(s.key)) {
      const colour = element('input', {type: 'color', value: hex(s.key)});
      colour.setAttribute('aria-label', `surface ${i} key colour`);
      colour.addEventListener('input', () => { s.key = rgbOf(colour.value); changed(false); });
      row.append(colour);
    }
    if (s.key !== null) {
      row.append(element('label', {textContent: 'threshold '},
        numberInput(s.threshold, 1, 255, (v) => { s.threshold = v; changed(false); }, `surface ${i} threshold`)));
    }
    const use = element('select');
    use.setAttribute('aria-label', `surface ${i} use`);
    for (const [v, t] of [['picture', 'as picture'], ['alpha', 'as alpha'], ['luminance', 'as luminance'],
      ['sheet', 'as sheet']]) {
      use.append(element('option', {value: v, textContent: t, selected: v === s.use}));
    }
    use.addEventListener('change', () => {
      s.use = use.value;
      if (s.use === 'alpha' || s.use === 'luminance') {
        s.key = null;  // masks take no key
        s.fail = s.fail.filter((f) => f !== 'colorkey');
      }
      changed(true);
    });
    row.append(use, element('span', {textContent: 'fails:'}));
    // Faults a game's surface can have, for seeing what a script gets then.
    for (const [fault, text] of [['access', 'lost'], ['lock', 'busy'], ['colorkey', 'key unreadable']]) {
      if (fault === 'colorkey' && s.key === null) continue;
      const box = element('input', {type: 'checkbox', checked: s.fail.includes(fault)});
      box.setAttribute('aria-label', `surface ${i} fail ${fault}`);
      box.addEventListener('change', () => {
        s.fail = ['access', 'lock', 'colorkey'].filter((f) => (f === fault ? box.checked : s.fail.includes(f)));
        changed(false);
      });
      row.append(element('label', {title: `fail ${fault}`}, box, ' ' + text));
    }
    row.append(remove);
    li.append(row);
    return li;
  }));
}

function removeSurface(i) {
  // Draws that name a later surface keep naming the same one.
  state.surfaces.splice(i, 1);
  for (const step of state.steps) {
    if (step.kind !== 'command') continue;
    const c = commandNamed(step.command);
    c.args.forEach((a, k) => {
      if ((a === 'SURFACE' || a === 'MASK') && step.args[k] > i) step.args[k] -= 1;
    });
  }
  changed(true);
}

function drawCard(step, i) {
  const li = element('li', {className: 'draw' + (i === state.selected ? ' selected' : '')});
  li.addEventListener('pointerdown', () => {
    if (state.selected === i) return;
    state.selected = i;
    for (const [k, e] of [...$('draws').children].entries()) e.classList.toggle('selected', k === i);
  });
  const buttons = element('div', {className: 'row'});
  const button = (text, action) => {
    const b = element('button', {type: 'button', textContent: text});
    b.addEventListener('click', action);
    buttons.append(b);
  };
  const move = (to) => {
    if (to < 0 || to >= state.steps.length) return;
    [state.steps[i], state.steps[to]] = [state.steps[to], state.steps[i]];
    state.selected = to;
    changed(true);
  };
  if (step.kind === 'raw') {
    const raw = element('input', {value: step.text, size: 36});
    raw.setAttribute('aria-label', `step ${i + 1}`);
    raw.addEventListener('change', () => { step.text = raw.value; changed(false); });
    li.append(element('label', {}, 'scene line ', raw));
  } else {
    const command = element('select');
    command.setAttribute('aria-label', `draw ${i + 1} command`);
    for (const c of COMMANDS) command.append(element('option', {value: c.name, textContent: c.name, selected: c.name === step.command}));
    command.addEventListener('change', () => {
      const before = commandNamed(step.command);
      const after = commandNamed(command.value);
      const value = (name) => {
        const k = before.args.indexOf(name);
        return k >= 0 ? step.args[k] : defaultArgument(name);
      };
      step.args = after.args.map(value);
      step.command = after.name;
      changed(true);
    });
    li.append(element('div', {className: 'row'}, command));
    li.append(argumentControls(step, i));
  }
  button('Up', () => move(i - 1));
  button('Down', () => move(i + 1));
  button('Duplicate', () => {
    state.steps.splice(i + 1, 0, JSON.parse(JSON.stringify(step)));
    state.selected = i + 1;
    changed(true);
  });
  button('Remove', () => {
    state.steps.splice(i, 1);
    state.selected = Math.min(state.selected, state.steps.length - 1);
    changed(true);
  });
  li.append(buttons, element('div', {className: 'result'}));
  return li;
}

function defaultArgument(name) {
  const first = Math.max(0, state.surfaces.length - 1);
  return {SURFACE: first, MASK: first, OPACITY: 255, WIDTH: 32, HEIGHT: 32}[name] ?? 0;
}

function argumentControls(step, i) {
  const c = commandNamed(step.command);
  const args = element('div', {className: 'args'});
  c.args.forEach((name, k) => {
    const label = element('label', {textContent: name.toLowerCase()});
    const set = (v) => { step.args[k] = v; changed(false); };
    if ((name === 'SURFACE' || name === 'MASK') && state.surfaces.length > 0) {
      const select = element('select');
      surfaceOptions(select, step.args[k]);
      select.setAttribute('aria-label', `draw ${i + 1} ${name.toLowerCase()}`);
      select.addEventListener('change', () => set(Number(select.value)));
      label.append(select);
    } else if (name === 'MODE') {
      const select = element('select');
      select.setAttribute('aria-label', `draw ${i + 1} mode`);
      const modes = [[0, '0 translucent'], [1, '1 additive'], [2, '2 subtractive']];
      if (step.args[k] > 2 || step.args[k] < 0) modes.push([step.args[k], String(step.args[k])]);
      for (const [v, t] of modes) select.append(element('option', {value: String(v), textContent: t, selected: v === step.args[k]}));
      select.addEventListener('change', () => set(Number(select.value)));
      label.append(select);
    } else if (name === 'OPACITY') {
      const slider = element('input', {type: 'range', min: '0', max: '255', value: String(Math.min(255, step.args[k]))});
      slider.setAttribute('aria-label', `draw ${i + 1} opacity slider`);
      const typed = numberInput(step.args[k], INT_MIN, INT_MAX, (v) => {
        slider.value = String(Math.max(0, Math.min(255, v)));
        set(v);
      }, `draw ${i + 1} opacity`);
      slider.addEventListener('input', () => { typed.value = slider.value; set(Number(slider.value)); });
      label.append(element('span', {}, slider, typed));
    } else {
      label.append(numberInput(step.args[k], INT_MIN, INT_MAX, set, `draw ${i + 1} ${name.toLowerCase()}`));
    }
    args.append(label);
  });
  return args;
}

function renderDraws() { $('draws').replaceChildren(...state.steps.map(drawCard)); }

function renderDisplay() {
  $('width').value = state.display.width;
  $('height').value = state.display.height;
  $('bits').value = String(state.display.bits);
  const b = state.background;
  $('background').value = b.kind;
  $('background-colour').value = hex(b.colour);
  $('background-colour2').value = hex(b.second);
  $('background-colour').hidden = b.kind !== 'colour' && b.kind !== 'checker';
  $('background-colour2').hidden = b.kind !== 'checker';
  surfaceOptions($('background-surface'), b.surface);
  $('background-surface').hidden = b.kind !== 'picture';
}

function renderControls() {
  renderSurfaces();
  renderDisplay();
  renderDraws();
  $('scene').value = state.text;
}

// ---- Drawing ----------------------------------------------------------

function queueRedraw() {
  if (redrawQueued) return;
  redrawQueued = true;
  requestAnimationFrame(() => { redrawQueued = false; redraw(); });
}

function redraw() {
  const result = runText(state.text);
  $('scene').value = state.text;
  return result;
}

// Runs a scene and shows what it gave; on an error everything stays as it
// was but the message.
function runText(text) { return show(engine.run(text)); }

function show(result) {
  if (!result.ok) {
    showMessage(result.error);
    return result;
  }
  showMessage('');
  state.last = result;
  const canvas = $('picture');
  if (canvas.width !== result.width || canvas.height !== result.height) {
    canvas.width = result.width;
    canvas.height = result.height;
  }
  const image = new ImageData(new Uint8ClampedArray(engine.rgba(result.width, result.height).buffer), result.width, result.height);
  canvas.getContext('2d').putImageData(image, 0, 0);
  applyZoom();
  $('lines').textContent = result.lines.join('\n');
  $('script').textContent = scriptLines(result).join('\n');
  const cards = [...$('draws').children];
  for (const card of cards) card.querySelector('.result').replaceChildren();
  for (const draw of result.draws) {
    const i = state.lines.get(draw.line);
    if (i === undefined || !cards[i]) continue;
    const box = cards[i].querySelector('.result');
    box.classList.toggle('failed', draw.result !== 0);
    box.append(element('div', {textContent: '-> ' + draw.result}));
    for (const n of draw.notes) box.append(element('div', {className: 'note', textContent: 'note: ' + n}));
  }
  return result;
}

// The commands as a script calls them.
function scriptLines(result) {
  return result.draws.map((d) => {
    const [name, ...args] = d.text.split(/[\s,]+/);
    return name + ' ' + args.join(', ');
  });
}

function applyZoom() {
  const zoom = Number($('zoom').value);
  const canvas = $('picture');
  canvas.style.width = canvas.width * zoom + 'px';
  canvas.style.height = canvas.height * zoom + 'px';
  $('zoom-value').textContent = zoom + 'x';
}

function pictureAt(event) {
  const canvas = $('picture');
  const box = canvas.getBoundingClientRect();
  return [Math.floor((event.clientX - box.left) * canvas.width / box.width),
    Math.floor((event.clientY - box.top) * canvas.height / box.height)];
}

function channels(p) { return `${p.value} (${p.channels.join(' ')})`; }

function inspect(x, y) {
  const at = engine.inspect(x, y);
  if (!at.inside || !state.last) {
    $('inspector').textContent = 'Hover over the picture to inspect a pixel.';
    return;
  }
  const lines = [`(${x}, ${y})  before the draws ${channels(at.before)}  after ${channels(at.after)}`];
  for (const r of at.reads) lines.push(`  line ${r.line}: ${r.role} surface ${r.surface} (${r.x}, ${r.y}) ${channels(r.pixel)}`);
  $('inspector').textContent = lines.join('\n');
}

// Dragging on the picture moves the selected draw.
function setUpDragging() {
  const canvas = $('picture');
  let drag = null;
  canvas.addEventListener('pointerdown', (event) => {
    const step = state.steps[state.selected];
    if (!step || step.kind !== 'command') return;
    const [x, y] = pictureAt(event);
    drag = {x, y, startX: step.args[1], startY: step.args[2], step};
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointermove', (event) => {
    const [x, y] = pictureAt(event);
    inspect(x, y);
    if (!drag) return;
    drag.step.args[1] = drag.startX + x - drag.x;
    drag.step.args[2] = drag.startY + y - drag.y;
    const card = $('draws').children[state.selected];
    if (card) {
      const inputs = card.querySelectorAll('.args input[type=number]');
      if (inputs[0]) inputs[0].value = drag.step.args[1];
      if (inputs[1]) inputs[1].value = drag.step.args[2];
    }
    changed(false);
  });
  const stop = () => { drag = null; };
  canvas.addEventListener('pointerup', stop);
  canvas.addEventListener('pointercancel', stop);
}

// ---- Files ------------------------------------------------------------

function addImage(name, bytes) {
  const result = engine.addImage(name, bytes);
  if (!result.ok) return result;
  state.images.set(name, {width: result.width, height: result.height});
  renderImages();
  return result;
}

// The module refuses larger files too; this spares reading one into memory.
const MAX_FILE_BYTES = 64 * 1024 * 1024;

// A dropped or chosen PNG becomes a picture and, the first time, a surface.
function addSurfaceImage(name, bytes) {
  const result = addImage(name, bytes);
  if (result.ok && !state.surfaces.some((s) => s.file === name)) {
    state.surfaces.push({file: name, key: null, threshold: 128, use: 'picture', fail: []});
  }
  return result;
}

async function addFiles(files) {
  const errors = [];
  let added = 0;
  for (const file of files) {
    const result = file.size > MAX_FILE_BYTES
      ? {ok: false, error: `'${file.name}' is ${Math.floor(file.size / 1048576)} MiB; pictures are at most 64 MiB`}
      : addSurfaceImage(file.name, new Uint8Array(await file.arrayBuffer()));
    if (result.ok) added += 1;
    else errors.push(result.error);
  }
  if (added > 0) changed(true);
  if (errors.length > 0) showMessage(errors.join('\n'));
}

function download(name, data, type) {
  const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], {type}));
  const a = element('a', {href: url, download: name});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// A scene from a file or pasted: checked whole by the module first, so that a
// mistake leaves the controls as they were.
function openScene(text) {
  const parsed = engine.parse(text);
  const result = parsed.ok ? engine.run(text) : parsed;
  if (!result.ok) {
    showMessage(result.error);
    return {ok: false, error: result.error, lines: []};
  }
  loadParsed(parsed, text);
  renderControls();
  return show(result);
}

function setUpControls() {
  for (const c of COMMANDS) $('new-command').append(element('option', {value: c.name, textContent: c.name}));
  $('add-draw').addEventListener('click', () => {
    const c = commandNamed($('new-command').value);
    state.steps.push({kind: 'command', command: c.name, args: c.args.map(defaultArgument)});
    state.selected = state.steps.length - 1;
    changed(true);
  });
  $('add-surface').addEventListener('click', () => {
    const name = [...state.images.keys()][0];
    state.surfaces.push(name ? {file: name, key: null, threshold: 128, use: 'picture', fail: []} :
      {raw: 'wheel 48 48 255 0 255 key 255 0 255'});
    changed(true);
  });
  $('files').addEventListener('change', async (event) => {
    await addFiles([...event.target.files]);
    event.target.value = '';
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    addFiles([...event.dataTransfer.files]);
  });
  // Files dropped beside the drop zone are not opened by the browser.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  const display = (key, input) => input.addEventListener('input', () => {
    const v = Number(input.value);
    if (!Number.isInteger(v) || v < 1 || v > 4096) return;
    state.display[key] = v;
    changed(false);
  });
  display('width', $('width'));
  display('height', $('height'));
  $('bits').addEventListener('change', () => { state.display.bits = Number($('bits').value); changed(false); });
  $('background').addEventListener('change', () => { state.background.kind = $('background').value; changed(true); });
  $('background-colour').addEventListener('input', () => { state.background.colour = rgbOf($('background-colour').value); changed(false); });
  $('background-colour2').addEventListener('input', () => { state.background.second = rgbOf($('background-colour2').value); changed(false); });
  $('background-surface').addEventListener('change', () => { state.background.surface = Number($('background-surface').value); changed(false); });
  $('zoom').addEventListener('input', applyZoom);

  $('apply-scene').addEventListener('click', () => openScene($('scene').value));
  $('scene').addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) openScene($('scene').value);
  });
  $('save-scene').addEventListener('click', () => download('playground.scene', state.text, 'text/plain'));
  $('open-scene').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) openScene(await file.text());
  });
  // The canvas holds the picture's pixels unchanged and opaque, so its PNG is
  // that picture.
  $('save-png').addEventListener('click', () => {
    $('picture').toBlob((blob) => download('playground.png', blob, 'image/png'), 'image/png');
  });
  $('copy-script').addEventListener('click', () => {
    const text = $('script').textContent;
    if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => showMessage('The browser did not allow copying; select the lines instead.'));
  });
  setUpDragging();
  $('picture').addEventListener('pointerleave', () => inspect(-1, -1));
}

function setUpSamples() {
  for (const name of engine.samples()) {
    const b = element('button', {type: 'button', textContent: 'Sample: ' + name});
    b.addEventListener('click', () => {
      const bytes = engine.sample(name);
      addImage(name, bytes);
      if (!state.surfaces.some((s) => s.file === name)) state.surfaces.push({file: name, key: 'auto', threshold: 128, use: 'picture', fail: []});
      changed(true);
    });
    $('samples').append(b);
  }
}

// A first scene: the sample sprite drawn three ways.
function firstScene() {
  const name = engine.samples()[0];
  if (name) {
    addImage(name, engine.sample(name));
    state.surfaces = [{file: name, key: 'auto', threshold: 128, use: 'picture', fail: []}];
    state.steps = [
      {kind: 'command', command: 'MorvaneBlt', args: [0, 24, 40, 0, 128]},
      {kind: 'command', command: 'MorvaneBlt', args: [0, 136, 40, 1, 255]},
      {kind: 'command', command: 'MorvaneBltRect', args: [0, 248, 40, 0, 0, 48, 24, 2, 200]},
    ];
  }
  state.selected = state.steps.length - 1;
  state.text = makeScene();
  renderControls();
  redraw();
}

// ---- The hook for scripts and tests ----------------------------------

const build = chooseBuild();
const ready = (async () => {
  if (!build) throw new Error('the page holds no module for this browser');
  engine = new Engine(await build.factory({print: () => {}, printErr: () => {}}));
  $('build').textContent = `(WebAssembly, ${build.name === 'scalar' ? 'scalar' : build.name === 'simd' ? 'SIMD' : 'one'} build)`;
  setUpControls();
  setUpSamples();
  firstScene();
})();
ready.catch((error) => showMessage('The page cannot run here: ' + error.message));

window.morvanePlayground = {
  ready: ready.then(() => undefined),
  build: build ? build.name : null,
  addImage(name, bytes) {
    const result = addSurfaceImage(name, bytes);
    if (result.ok) changed(true);
    else showMessage(result.error);
    return {ok: result.ok, error: result.error};
  },
  run(sceneText) {
    const result = openScene(sceneText);
    return {ok: result.ok, error: result.error, lines: result.lines};
  },
  picture() {
    if (!state.last) return null;
    return {width: state.last.width, height: state.last.height, rgba: engine.rgba(state.last.width, state.last.height)};
  },
  scene() { return state.text; },
  // For the benchmark: what moving a control does, at once.
  redraw() { return redraw().ok; },
};
})();
