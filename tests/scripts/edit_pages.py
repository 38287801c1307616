#!/usr/bin/env python3
"""Edits bitmap-font pages the way a person with an image editor would, with
Pillow, for the import tests. Colours are taken from the page itself, so every
edit is one the page's encoding can hold.

usage: edit_pages.py pixel PAGE X Y          set pixel (X, Y) to another colour of the page
       edit_pages.py copy PAGE SX SY W H DX DY   copy the W x H box at (SX, SY) to (DX, DY)
       edit_pages.py draw PAGE X Y W H       draw a glyph (a frame and a diagonal) into the box
       edit_pages.py palette PAGE            store the page with a palette (exit 3: > 256 colours)
       edit_pages.py bomb PAGE WIDTH HEIGHT  a PNG of that size whose data inflates to 64 MiB
"""

import struct
import sys
import zlib

from PIL import Image, ImageDraw


def colours(image):
    return sorted(set(image.getdata()), key=lambda c: c if isinstance(c, int) else sum(c))


def save(image, path):
    image.save(path, format="PNG")


def main():
    command, path = sys.argv[1], sys.argv[2]
    numbers = [int(n) for n in sys.argv[3:]]
    if command == "bomb":
        width, height = numbers
        chunks = b"".join(
            struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
            for kind, data in [(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)),
                               (b"IDAT", zlib.compress(bytes(64 << 20), 9)),
                               (b"IEND", b"")])
        open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunks)
        return 0
    image = Image.open(path)
    image.load()
    if command == "pixel":
        x, y = numbers
        old = image.getpixel((x, y))
        image.putpixel((x, y), next(c for c in reversed(colours(image)) if c != old))
    elif command == "copy":
        sx, sy, w, h, dx, dy = numbers
        image.paste(image.crop((sx, sy, sx + w, sy + h)), (dx, dy))
    elif command == "draw":
        x, y, w, h = numbers
        ink = colours(image)[-1]
        draw = ImageDraw.Draw(image)
        draw.rectangle((x, y, x + w - 1, y + h - 1), outline=ink)
        draw.line((x, y, x + w - 1, y + h - 1), fill=ink)
    elif command == "palette":
        found = colours(image)
        if len(found) > 256:
            return 3
        mode = image.mode
        rgba = [c if isinstance(c, tuple) else (c,) for c in found]
        rgba = [(c[0], c[0], c[0], c[1] if len(c) == 2 else 255) if len(c) <= 2
                else (c + (255,))[:4] for c in rgba]
        index = {c: i for i, c in enumerate(found)}
        paletted = Image.new("P", image.size)
        paletted.putdata([index[c] for c in image.getdata()])
        paletted.putpalette([v for c in rgba for v in c], rawmode="RGBA")
        save(paletted, path)
        return 0 if mode else 1
    else:
        print("unknown command " + command, file=sys.stderr)
        return 2
    save(image, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
