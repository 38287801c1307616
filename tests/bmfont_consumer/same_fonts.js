// Reads a text descriptor with parse-bmfont-ascii and a binary one with
// parse-bmfont-binary, and checks that they give the same font: every field
// the text form holds has the same value in the binary form's, and both
// have the same pages, characters and kerning pairs. The binary form's
// records hold fields the text form leaves out (outline, the channels);
// those are not compared.
//
//   node same_fonts.js TEXT BINARY
'use strict';

const fs = require('fs');
const util = require('util');

const [textPath, binaryPath] = process.argv.slice(2);
const text = require('parse-bmfont-ascii')(fs.readFileSync(textPath));
const binary = require('parse-bmfont-binary')(fs.readFileSync(binaryPath));
const differences = [];
for (const part of ['info', 'common']) {
  for (const [field, value] of Object.entries(text[part])) {
    if (!util.isDeepStrictEqual(binary[part][field], value)) {
      differences.push(`${part}.${field}: text ${JSON.stringify(value)}, binary ${JSON.stringify(binary[part][field])}`);
    }
  }
}
for (const part of ['pages', 'chars', 'kernings']) {
  if (!util.isDeepStrictEqual(binary[part], text[part])) {
    differences.push(`${part}: text ${JSON.stringify(text[part]).slice(0, 300)}, binary ${JSON.stringify(binary[part]).slice(0, 300)}`);
  }
}
for (const difference of differences) process.stdout.write(difference + '\n');
process.exit(differences.length ? 1 : 0);
