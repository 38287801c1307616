// Reads a bitmap-font descriptor and its pages the way the format's users
// do, renders one line of text with it, and writes the line as an RGBA PNG.
//
//   node render_line.js DESCRIPTOR OUTPUT.png "TEXT"
//
// A descriptor starting with "<" is read as the XML form by parse-bmfont-xml:
// by its browser build (what load-bmfont runs in browsers, here over
// @xmldom/xmldom's DOMParser), checked against its Node.js build, which
// agrees on everything but reads only the first page of a <pages> element.
// One starting with "BMF" is read as the binary form by parse-bmfont-binary.
// Any other descriptor is read as the text form by parse-bmfont-ascii.
//
// The descriptor is then checked as engines check it on loading (LÖVE 11,
// for one, refuses a whole font for any of these): it holds characters,
// ids above 127 only when it says they are Unicode, every rectangle on its
// page, its corner too when it is empty. Each character of TEXT is copied from its page at the pen position
// plus its offsets; the pen then moves on by its advance. A character the
// descriptor does not hold is an error.
'use strict';

const fs = require('fs');
const path = require('path');
const util = require('util');
const { PNG } = require('pngjs');

function fail(message) {
  process.stderr.write(`render_line: ${message}\n`);
  process.exit(1);
}

function parseXml(data) {
  global.self = { DOMParser: require('@xmldom/xmldom').DOMParser };
  const inBrowsers = require('parse-bmfont-xml/lib/browser.js')(data);
  const onNode = require('parse-bmfont-xml')(data);
  for (const part of ['info', 'common', 'chars', 'kernings']) {
    if (!util.isDeepStrictEqual(inBrowsers[part], onNode[part])) {
      fail(`the two builds of parse-bmfont-xml read ${part} differently`);
    }
  }
  if (onNode.pages[0] !== inBrowsers.pages[0]) fail('the two builds of parse-bmfont-xml read page 0 differently');
  return inBrowsers;
}

// Any form, as load-bmfont tells them apart: the binary form by its magic.
function readDescriptor(data) {
  if (data.subarray(0, 3).toString('latin1') === 'BMF') return require('parse-bmfont-binary')(data);
  return data.toString().trimStart().startsWith('<') ? parseXml(data) : require('parse-bmfont-ascii')(data);
}

const [descriptorPath, outputPath, text] = process.argv.slice(2);
if (!descriptorPath || !outputPath || text === undefined) fail('usage: render_line.js DESCRIPTOR OUTPUT.png TEXT');

const data = fs.readFileSync(descriptorPath);
const font = readDescriptor(data);
if (font.common.pages !== font.pages.length) fail(`common says ${font.common.pages} pages, ${font.pages.length} page lines`);
const pages = font.pages.map((file) => {
  const page = PNG.sync.read(fs.readFileSync(path.join(path.dirname(descriptorPath), file)));
  if (page.width !== font.common.scaleW || page.height !== font.common.scaleH) {
    fail(`${file} is ${page.width} x ${page.height}, the descriptor says ${font.common.scaleW} x ${font.common.scaleH}`);
  }
  return page;
});

if (font.chars.length === 0) fail('no character definitions');
for (const character of font.chars) {
  if (character.id > 127 && font.info.unicode !== 1) fail(`character id ${character.id} above 127, and unicode=0`);
  const page = pages[character.page];
  if (!page) fail(`character ${character.id} is on page ${character.page}, which the descriptor lacks`);
  if (character.x < 0 || character.y < 0 || character.width < 0 || character.height < 0 ||
      character.x >= page.width || character.y >= page.height ||
      character.x + character.width > page.width || character.y + character.height > page.height) {
    fail(`character ${character.id}'s rectangle leaves its page`);
  }
}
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
