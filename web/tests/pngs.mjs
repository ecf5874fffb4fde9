// PNG files of the kinds a browser decodes differently from the tools
// (16-bit channels, grey with alpha, palette with transparency, a gamma
// chunk), written here so that the tests need no binary fixtures for them;
// and a reader for the 8-bit RGB files morvane-preview writes.
import zlib from 'node:zlib';

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// rows: one Buffer per row of raw samples (no filter byte).
export function png(width, height, depth, colourType, rows, extra = []) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = depth;
  ihdr[9] = colourType;
  const raw = Buffer.concat(rows.map((r) => Buffer.concat([Buffer.from([0]), r])));
  return new Uint8Array(Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), ...extra,
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}

// Values that differ in every channel and run through transparent, partly
// transparent and opaque, with colour stored under transparent pixels.
const W = 40;
const H = 24;
const level = (x, y, k) => (x * 37 + y * 59 + k * 83) % 256;
const alphaAt = (x, y) => [0, 1, 77, 128, 200, 254, 255][(x + 3 * y) % 7];

function rows(samples) {
  const out = [];
  for (let y = 0; y < H; y++) {
    const row = [];
    for (let x = 0; x < W; x++) row.push(...samples(x, y));
    out.push(row);
  }
  return out;
}
const bytes8 = (r) => Buffer.from(r);
function bytes16(r) {
  const b = Buffer.alloc(r.length * 2);
  r.forEach((v, i) => b.writeUInt16BE(v, 2 * i));
  return b;
}
// 16-bit values whose low bytes matter to rounding: v * 257 + an offset.
const wide = (v, k) => Math.min(65535, v * 257 + ((k * 97) % 257));

export function generatedPngs() {
  const palette = Buffer.alloc(3 * 16);
  const paletteAlpha = Buffer.alloc(16);
  for (let i = 0; i < 16; i++) {
    palette[3 * i] = level(i, 1, 0);
    palette[3 * i + 1] = level(i, 2, 1);
    palette[3 * i + 2] = level(i, 3, 2);
    paletteAlpha[i] = alphaAt(i, 0);
  }
  const gamma = Buffer.alloc(4);
  gamma.writeUInt32BE(45455, 0);
  return {
    'rgba16.png': png(W, H, 16, 6, rows((x, y) => [wide(level(x, y, 0), x), wide(level(x, y, 1), y),
      wide(level(x, y, 2), x + y), wide(alphaAt(x, y), x * y)]).map(bytes16)),
    'rgb16.png': png(W, H, 16, 2, rows((x, y) => [wide(level(x, y, 0), y), wide(level(x, y, 1), x),
      wide(level(x, y, 2), 3)]).map(bytes16)),
    'greyalpha.png': png(W, H, 8, 4, rows((x, y) => [level(x, y, 0), alphaAt(x, y)]).map(bytes8)),
    'greyalpha16.png': png(W, H, 16, 4, rows((x, y) => [wide(level(x, y, 1), x), wide(alphaAt(x, y), y)]).map(bytes16)),
    'palette.png': png(W, H, 8, 3, rows((x, y) => [(x + y) % 16]).map(bytes8),
      [chunk('PLTE', palette), chunk('tRNS', paletteAlpha)]),
    'gamma.png': png(W, H, 8, 6, rows((x, y) => [level(x, y, 0), level(x, y, 1), level(x, y, 2), alphaAt(x, y)])
      .map(bytes8), [chunk('gAMA', gamma)]),
  };
}

// A PNG's chunks after its signature: {type, body}.
function* chunks(data) {
  const buf = Buffer.from(data);
  for (let at = 8; at < buf.length;) {
    const length = buf.readUInt32BE(at);
    yield {type: buf.toString('latin1', at + 4, at + 8), body: buf.subarray(at + 8, at + 8 + length)};
    at += 12 + length;
  }
}

// {width, height, rgba} of an 8-bit RGB or RGBA PNG without interlacing.
export function readPng(data) {
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  for (const {type, body} of chunks(data)) {
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) {
        throw new Error('readPng reads 8-bit RGB or RGBA without interlacing only');
      }
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
  }
  return {width, height, rgba: unfilter(zlib.inflateSync(Buffer.concat(idat)), width, height, channels)};
}

// The RGBA pixels of inflated PNG scanlines.
function unfilter(raw, width, height, channels) {
  const stride = width * channels;
  const rgba = new Uint8Array(width * height * 4);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (row[i] + predictor) & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) rgba[(y * width + x) * 4 + k] = row[x * channels + k];
      rgba[(y * width + x) * 4 + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    previous = row;
  }
  return rgba;
}

// Every frame of an 8-bit RGB animated PNG whose frames replace their
// rectangle of the one before (blend source, dispose none, as the
// project's writer makes them): {width, height, plays, frames: [{rgba,
// delay: [numerator, denominator]}]}.
export function readApng(data) {
  let width = 0;
  let height = 0;
  let plays = null;
  const parts = [];
  for (const {type, body} of chunks(data)) {
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error('readApng reads 8-bit RGB without interlacing only');
    } else if (type === 'acTL') {
      plays = body.readUInt32BE(4);
    } else if (type === 'fcTL') {
      if (body[24] !== 0 || body[25] !== 0) throw new Error('readApng reads frames of dispose none and blend source only');
      parts.push({width: body.readUInt32BE(4), height: body.readUInt32BE(8), x: body.readUInt32BE(12),
        y: body.readUInt32BE(16), delay: [body.readUInt16BE(20), body.readUInt16BE(22)], data: []});
    } else if (type === 'IDAT' || type === 'fdAT') {
      parts[parts.length - 1].data.push(type === 'IDAT' ? body : body.subarray(4));
    }
  }
  if (plays === null) throw new Error('not an animated PNG: no acTL');
  const frames = [];
  let canvas = new Uint8Array(width * height * 4);
  for (const part of parts) {
    const pixels = unfilter(zlib.inflateSync(Buffer.concat(part.data)), part.width, part.height, 3);
    canvas = Uint8Array.from(canvas);
    for (let y = 0; y < part.height; y++) {
      canvas.set(pixels.subarray(y * part.width * 4, (y + 1) * part.width * 4), ((part.y + y) * width + part.x) * 4);
    }
    frames.push({rgba: canvas, delay: part.delay});
  }
  return {width, height, plays, frames};
}
