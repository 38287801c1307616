// Reads a bitmap-font descriptor and its pages the way the format's users
// do, renders one line of text with it, and writes the line as an RGBA PNG.
//
//   node render_line.js DESCRIPTOR OUTPUT.png "TEXT"
//
// Each character's rectangle is copied from its page at the pen position
// plus its offsets; the pen then moves on by its advance. A character the
// descriptor does not hold is an error.
'use strict';

const fs = require('fs');
const path = require('path');
const parseBmfont = require('parse-bmfont-ascii');
const { PNG } = require('pngjs');

function fail(message) {
  process.stderr.write(`render_line: ${message}\n`);
  process.exit(1);
}

const [descriptorPath, outputPath, text] = process.argv.slice(2);
if (!descriptorPath || !outputPath || text === undefined) fail('usage: render_line.js DESCRIPTOR OUTPUT.png TEXT');

const font = parseBmfont(fs.readFileSync(descriptorPath));
if (font.common.pages !== font.pages.length) fail(`common says ${font.common.pages} pages, ${font.pages.length} page lines`);
const pages = font.pages.map((file) => {
  const page = PNG.sync.read(fs.readFileSync(path.join(path.dirname(descriptorPath), file)));
  if (page.width !== font.common.scaleW || page.height !== font.common.scaleH) {
    fail(`${file} is ${page.width} x ${page.height}, the descriptor says ${font.common.scaleW} x ${font.common.scaleH}`);
  }
  return page;
});
const byCode = new Map(font.chars.map((character) => [character.id, character]));

const line = [...text].map((letter) => {
  const character = byCode.get(letter.codePointAt(0));
  if (!character) fail(`no character for '${letter}'`);
  return character;
});
const width = line.reduce((sum, character) => sum + character.xadvance, 0);
const height = font.common.lineHeight;
const output = new PNG({ width, height, colorType: 6 });
output.data.fill(0);

let pen = 0;
for (const character of line) {
  const page = pages[character.page];
  if (!page) fail(`character ${character.id} is on page ${character.page}, which the descriptor lacks`);
  if (character.x + character.width > page.width || character.y + character.height > page.height) {
    fail(`character ${character.id}'s rectangle leaves its page`);
  }
  for (let y = 0; y < character.height; ++y) {
    for (let x = 0; x < character.width; ++x) {
      const targetX = pen + character.xoffset + x;
      const targetY = character.yoffset + y;
      if (targetX >= width || targetY >= height) continue;
      const from = ((character.y + y) * page.width + character.x + x) * 4;
      const to = (targetY * width + targetX) * 4;
      page.data.copy(output.data, to, from, from + 4);
    }
  }
  pen += character.xadvance;
}
fs.writeFileSync(outputPath, PNG.sync.write(output, { colorType: 6 }));
