#!/usr/bin/env python3
"""Writes the seed corpus of the import fuzz target (fuzz/corpus/import): for
every sample font, the font, its exported descriptor, its pages and its
stacked sheets, each part behind its length (4 bytes, big-endian), as
fuzz/import_fuzzer.cpp reads them; for three samples also a descriptor with a
width and a code edited.

usage: make_import_corpus.py FONTSHEET [REPOSITORY]   (FONTSHEET: the built program)
"""

import os
import re
import struct
import subprocess
import sys
import tempfile


def part(data):
    return struct.pack(">I", len(data)) + data


def main():
    program = os.path.abspath(sys.argv[1])
    root = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else ".")
    corpus = os.path.join(root, "fuzz", "corpus", "import")
    os.makedirs(corpus, exist_ok=True)
    samples = os.path.join(root, "samples")
    for name in sorted(f[:-4] for f in os.listdir(samples) if f.endswith(".fsh")):
        font_path = os.path.join(samples, name + ".fsh")
        with tempfile.TemporaryDirectory() as work:
            subprocess.run([program, "-n", "--bmfont", "import.fnt", "-o", "stacked.png", font_path],
                           cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            read = lambda file: open(os.path.join(work, file), "rb").read()
            pages = sorted(f for f in os.listdir(work) if re.fullmatch(r"import_\d+\.png", f))
            pages.sort(key=lambda f: int(f[7:-4]))
            tail = b"".join(part(read(page)) for page in pages) + read("stacked.png")
            font, descriptor = open(font_path, "rb").read(), read("import.fnt")
            seed = lambda text: part(font) + part(text) + tail
            open(os.path.join(corpus, name + "_unedited"), "wb").write(seed(descriptor))
            if name in ("rgb565", "cmpr", "i4"):
                text = descriptor.decode()
                text = re.sub(r"char id=65 x=(\d+) y=0 width=(\d+)",
                              lambda m: "char id=65 x=%d y=0 width=%d" % (int(m.group(1)) + 1, int(m.group(2)) - 1),
                              text, count=1)
                text = text.replace("char id=66 ", "char id=300 ", 1)
                open(os.path.join(corpus, name + "_edited_widths_and_codes"), "wb").write(seed(text.encode()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
