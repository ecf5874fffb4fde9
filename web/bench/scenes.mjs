import {png} from '../tests/pngs.mjs';

// The benchmarks' scenes: for the redraw, a 640x480 screen of 20 draws and a
// 1920x1080 screen of 200, on a 32-bit display; for the latency, scenes over
// a picture background with a sprite to drag, and scenes of 10,000 and
// 100,000 lines.  Every command and mode, opacities
// other than the even mix and full strength (which have paths of their own),
// sprites, masks and a full-screen layer, at positions that a fixed sequence
// spreads over the screen.
export const pictures = ['docs/scenes/art/bee.png', 'web/samples/semaphore.png', 'web/samples/gradient.png'];

const commands = [
  (s, x, y, m, o) => `MorvaneBlt ${s} ${x} ${y} ${m} ${o}`,
  (s, x, y, m, o) => `MorvaneBltFast ${s} ${x} ${y} ${m} ${o}`,
  (s, x, y, m, o) => `MorvaneBltRect ${s} ${x} ${y} 4 4 40 40 ${m} ${o}`,
  (s, x, y, m, o) => `MorvaneBltFastRect ${s} ${x} ${y} 4 4 40 40 ${m} ${o}`,
  (s, x, y, m, o) => `MorvaneBltA ${s} ${x} ${y} ${m} ${o} 3`,
  (s, x, y, m, o) => `MorvaneBltFastA ${s} ${x} ${y} ${m} ${o} ${s}`,
  (s, x, y, m, o) => `MorvaneBltRectA ${s} ${x} ${y} 0 0 44 44 ${m} ${o} 3 8 8`,
  (s, x, y, m, o) => `MorvaneBltFastRectA ${s} ${x} ${y} 0 0 44 44 ${m} ${o} 2 0 0`,
  (s, x, y) => `ExBltA ${s} ${x} ${y} 3`,
  (s, x, y) => `ExBltFastA ${s} ${x} ${y} ${s}`,
  (s, x, y) => `ExBltRectA 4 ${x} ${y} 0 0 48 48 4 48 0`,
  (s, x, y) => `ExBltFastRectA 4 ${x} ${y} 0 0 48 48 4 48 0`,
];

// backdrop: a pattern painted over the whole screen and a full-screen layer
// blended on it as the first draw; otherwise the screen is cleared.
const baseSurfaces = [
  'surface 0 file bee.png key auto',
  'surface 1 file semaphore.png key auto',
  'surface 2 file gradient.png as alpha',
  'surface 3 radial 100 100 255 255 255 0 0 0',
  'surface 4 file bee.png as sheet key auto',
];

// Positions, opacities and sprites from a fixed sequence.
function sequence() {
  let seed = 12345;
  return (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
}

export function benchScene(width, height, draws, backdrop) {
  const lines = [`display ${width} ${height} 32`, ...baseSurfaces];
  if (backdrop) {
    lines.push(`surface 5 vgradient ${width} ${height} 20 40 90 200 120 60`,
      `paint screen 0 0 checker ${width} ${height} 16 60 60 70 120 120 130`, 'MorvaneBltFast 5 0 0 0 100');
  } else {
    lines.push('clear 64 64 80', 'MorvaneBltRect 1 0 0 0 0 100 91 0 100');
  }
  const next = sequence();
  for (let i = 1; i < draws; i++) {
    const command = commands[i % commands.length];
    lines.push(command(next(2), next(width - 40), next(height - 40), i % 3, 30 + next(200)));
  }
  return lines.join('\n') + '\n';
}

export const scenes = [
  {name: '640x480, 20 draws', text: benchScene(640, 480, 20, false)},
  {name: '640x480, 20 draws on a full-screen pattern and layer', text: benchScene(640, 480, 20, true)},
  {name: '1920x1080, 200 draws', text: benchScene(1920, 1080, 200, false)},
  {name: '1920x1080, 200 draws on a full-screen pattern and layer', text: benchScene(1920, 1080, 200, true)},
];

// A photograph's worth of detail at a scene's size, as an 8-bit RGB PNG:
// soft gradients under a fine grain, so that it neither compresses to
// nothing nor looks like one of the patterns.
export function backdropPng(width, height) {
  const rows = [];
  let grain = 7;
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(width * 3);
    for (let x = 0; x < width; x++) {
      grain = (grain * 1664525 + 1013904223) >>> 0;
      const g = (grain >>> 28) - 8;
      row[3 * x] = Math.max(0, Math.min(255, (60 + 140 * x / width + g) | 0));
      row[3 * x + 1] = Math.max(0, Math.min(255, (90 + 80 * Math.sin(y / 37 + x / 91) + g) | 0));
      row[3 * x + 2] = Math.max(0, Math.min(255, (200 - 120 * y / height + g) | 0));
    }
    rows.push(row);
  }
  return png(width, height, 8, 2, rows);
}

// Sprites beyond the files', for scenes of more surfaces.
const patternSurfaces = [
  'wheel 64 64 0 0 0 key 0 0 0',
  'radial 80 80 255 200 40 0 0 0 key 0 0 0',
  'checker 64 64 8 250 250 250 30 30 30',
  'gradient 96 32 255 0 0 0 0 255',
];

// A scene of `draws` draws and `patterns` (0 to 4) more sprite surfaces than
// the five of the other scenes, on a picture background (the backdrop PNG at
// the scene's size, the last surface) or a cleared screen; its last draw is
// the sprite the latency benchmark drags, a quarter of the way in from the
// top left, where it is in the window.
export function latencyScene(width, height, draws, {patterns = 0, picture = true} = {}) {
  const lines = [`display ${width} ${height} 32`, ...baseSurfaces];
  const sprites = [0, 1];
  for (let i = 0; i < patterns; i++) {
    lines.push(`surface ${5 + i} ${patternSurfaces[i]}`);
    sprites.push(5 + i);
  }
  let first = 1;
  if (picture) {
    const n = 5 + patterns;
    lines.push(`surface ${n} file ${backdropName(width, height)}`, `MorvaneBltFast ${n} 0 0 0 255`);
  } else {
    lines.push('clear 64 64 80');
    first = 0;
  }
  const next = sequence();
  for (let i = first; i < draws - 1; i++) {
    const command = commands[i % commands.length];
    lines.push(command(sprites[next(sprites.length)], next(width - 40), next(height - 40), i % 3, 30 + next(200)));
  }
  lines.push(`MorvaneBlt 0 ${Math.floor(width / 4)} ${Math.floor(height / 4)} 0 255`);
  return lines.join('\n') + '\n';
}

export const backdropName = (width, height) => `backdrop-${width}x${height}.png`;

export const latencyScenes = [
  {name: '640x480, 20 draws over a picture', width: 640, height: 480, text: latencyScene(640, 480, 20)},
  {name: '1280x720, 60 draws, 10 surfaces, over a picture', width: 1280, height: 720,
    text: latencyScene(1280, 720, 60, {patterns: 4})},
  {name: '1920x1080, 200 draws', width: 1920, height: 1080, text: latencyScene(1920, 1080, 200, {picture: false})},
];

// A scene of `count` lines: its surfaces, then small sprites in every
// command and mode over a 640x480 screen.
export function longScene(count) {
  const lines = ['display 640 480 32', ...baseSurfaces, 'clear 64 64 80'];
  const next = sequence();
  for (let i = lines.length; i < count; i++) {
    lines.push(commands[i % commands.length](next(2), next(600), next(440), i % 3, 30 + next(200)));
  }
  return lines.join('\n') + '\n';
}
