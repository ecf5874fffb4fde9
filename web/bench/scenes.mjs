// The benchmark's scenes: a 640x480 screen of 20 draws and a 1920x1080
// screen of 200, on a 32-bit display.  Every command and mode, opacities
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
export function benchScene(width, height, draws, backdrop) {
  const lines = [
    `display ${width} ${height} 32`,
    'surface 0 file bee.png key auto',
    'surface 1 file semaphore.png key auto',
    'surface 2 file gradient.png as alpha',
    'surface 3 radial 100 100 255 255 255 0 0 0',
    'surface 4 file bee.png as sheet key auto',
  ];
  if (backdrop) {
    lines.push(`surface 5 vgradient ${width} ${height} 20 40 90 200 120 60`,
      `paint screen 0 0 checker ${width} ${height} 16 60 60 70 120 120 130`, 'MorvaneBltFast 5 0 0 0 100');
  } else {
    lines.push('clear 64 64 80', 'MorvaneBltRect 1 0 0 0 0 100 91 0 100');
  }
  let seed = 12345;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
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
