// The scenes that the page and morvane-preview must draw alike: every
// command in every mode and display format, opacities from 1 past 255,
// masks (a mask surface, self-masked, sheets), keys, rectangles and
// clipping, on real pictures with alpha and on every kind of PNG.
const sources = `surface 0 file bee.png key auto
surface 1 file gradient.png as alpha
surface 2 file rgba16.png as sheet key 255 0 255 threshold 100
surface 3 file corner.png key auto
surface 4 file greyalpha.png as luminance
surface 5 file rating.png key 255 255 255 threshold 1
paint screen 0 0 checker 160 120 8 40 40 60 200 180 160
`;

function everyCommand(mode) {
  return `MorvaneBlt 0 -10 -10 ${mode} 1
MorvaneBltFast 0 130 100 ${mode} 128
MorvaneBltRect 3 20 20 10 10 50 40 ${mode} 255
MorvaneBltFastRect 3 60 5 -5 -5 30 30 ${mode} 256
MorvaneBltA 0 40 60 ${mode} 200 1
MorvaneBltFastA 0 90 60 ${mode} 2147483647 0
MorvaneBltRectA 2 0 70 0 0 40 24 ${mode} 128 2 40 0
MorvaneBltFastRectA 3 100 0 20 20 40 40 ${mode} 77 4 0 0
MorvaneBlt 5 70 40 ${mode} 255
ExBltA 0 110 30 1
ExBltFastA 4 5 90 4
ExBltRectA 2 120 90 0 0 40 24 2 40 0
ExBltFastRectA 0 70 90 5 5 30 30 1 10 10
`;
}

// Each PNG kind as a picture, its alpha as a mask and keyed by its alpha.
const kinds = ['rgba16.png', 'rgb16.png', 'greyalpha.png', 'greyalpha16.png', 'palette.png', 'gamma.png',
  'semaphore.png', 'rating.png', 'gradient.png', 'bee.png', 'bulb.png', 'dots.png', 'cross.png', 'corner.png',
  'bishop.png', 'airplane.png', 'arrow.png'];
function decoding(bits) {
  const lines = [`display 360 330 ${bits}`, 'clear 0 128 255'];
  const draws = [];
  kinds.forEach((file, i) => {
    lines.splice(1 + 3 * i, 0, `surface ${3 * i} file ${file}`, `surface ${3 * i + 1} file ${file} as alpha`,
      `surface ${3 * i + 2} file ${file} key auto threshold 200`);
    const x = (i % 6) * 60;
    const y = Math.floor(i / 6) * 110;
    draws.push(`MorvaneBltFast ${3 * i} ${x} ${y} 0 255`, `MorvaneBltFast ${3 * i + 1} ${x} ${y + 50} 0 255`,
      `MorvaneBlt ${3 * i + 2} ${x + 10} ${y + 30} 0 255`);
  });
  return lines.join('\n') + '\n' + draws.join('\n') + '\n';
}

// Where the files the scenes name come from, beside the ones pngs.mjs writes.
export const folders = {
  'docs/scenes/art': ['bee.png'],
  'web/samples': ['semaphore.png', 'rating.png', 'gradient.png'],
  'tests/tools/png': ['bulb.png', 'dots.png', 'cross.png', 'corner.png', 'bishop.png', 'airplane.png', 'arrow.png'],
};

export const cases = [];
for (const bits of [8, 15, 16, 24, 32]) {
  for (const mode of [0, 1, 2]) {
    cases.push({name: `every command, ${bits} bits, mode ${mode}`,
      scene: `display 160 120 ${bits}\n${sources}${everyCommand(mode)}`});
  }
  cases.push({name: `every kind of PNG, ${bits} bits`, scene: decoding(bits)});
}
// What draws nothing, with the notes that say why.
cases.push({name: 'notes', scene: `display 64 48 16
surface 0 file bee.png
surface 1 fill 8 8 255 255 255
MorvaneBlt 0 0 0 0 0
MorvaneBlt 0 0 0 0 -1
MorvaneBlt 0 0 0 3 128
MorvaneBltA 0 0 0 0 128 1
MorvaneBltRect 0 10 0 0 0 2147483647 8 1 128
MorvaneBltRect 0 0 0 0 0 0 8 0 128
MorvaneBltRect 0 0 0 100 100 8 8 0 128
`});
// Surfaces that fail as a game's can, and surface numbers that name none.
cases.push({name: 'surfaces that fail', scene: `display 64 48 32
surface 0 file bee.png key auto fail colorkey
surface 1 file gradient.png fail lock
surface 2 file semaphore.png fail access
clear 10 20 30
MorvaneBlt 0 0 0 0 200
MorvaneBlt 1 10 0 0 200
MorvaneBltA 0 20 0 0 200 1
MorvaneBlt 2 0 10 1 255
ExBltA 2 30 10 0
MorvaneBlt 9 0 0 0 255
MorvaneBlt -1 0 0 0 255
`});
// Mistakes: the same message from both, and the page keeps its picture.
cases.push({name: 'a wrong argument count', scene: 'display 8 8 32\nsurface 0 fill 4 4 1 2 3\nMorvaneBlt 0 0 0\n'});
cases.push({name: 'a missing picture', scene: 'display 8 8 32\nsurface 0 file nowhere.png\n'});
