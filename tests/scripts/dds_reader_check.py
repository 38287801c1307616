#!/usr/bin/env python3
"""Decodes a DDS file with an independent reader and compares its pixels with
the image the font held.

usage: dds_reader_check.py READER FORMAT WIDTH HEIGHT DDS RASTER [CONVERT]

READER   pillow | imagemagick | nvdecompress
FORMAT   I4 I8 IA4 IA8 RGB565 RGB5A3 CMPR
RASTER   the image in the layout of "out.dds" for that format (for CMPR: the
         DXT1 blocks), without padding
CONVERT  the ImageMagick program to run (default: convert)

Exit status 0 when every pixel matches, 1 on a mismatch, 2 when the reader
failed. Colour conversions that readers round differently (5- and 6-bit
channels, DXT1 interpolation) may differ by a small tolerance; everything else
must match exactly.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile


def expand(value, bits):
    return round(value * 255 / ((1 << bits) - 1))


def rgb565(colour):
    return (expand(colour >> 11, 5), expand((colour >> 5) & 0x3F, 6), expand(colour & 0x1F, 5))


def expected_pixels(fmt, width, height, raster):
    """RGBA tuples, row by row, and the tolerance per channel."""
    count = width * height
    if fmt in ("I4", "I8"):
        return [(v, v, v, 255) for v in raster[:count]], 0
    if fmt == "IA4":
        return [((b & 15) * 17,) * 3 + ((b >> 4) * 17,) for b in raster[:count]], 0
    if fmt == "IA8":
        return [(raster[2 * i],) * 3 + (raster[2 * i + 1],) for i in range(count)], 0
    if fmt == "RGB565":
        return [rgb565(raster[2 * i] | raster[2 * i + 1] << 8) + (255,) for i in range(count)], 1
    if fmt == "RGB5A3":
        return [(raster[4 * i + 2], raster[4 * i + 1], raster[4 * i], raster[4 * i + 3]) for i in range(count)], 0
    if fmt == "CMPR":
        across = (width + 3) // 4
        pixels = [None] * count
        for block_row in range((height + 3) // 4):
            for block_column in range(across):
                block = raster[(block_row * across + block_column) * 8:][:8]
                first, second = struct.unpack("<HH", block[:4])
                a, b = rgb565(first), rgb565(second)
                if first > second:
                    colours = [a + (255,), b + (255,),
                               tuple((2 * x + y) / 3 for x, y in zip(a, b)) + (255,),
                               tuple((x + 2 * y) / 3 for x, y in zip(a, b)) + (255,)]
                else:
                    colours = [a + (255,), b + (255,), tuple((x + y) / 2 for x, y in zip(a, b)) + (255,), (0, 0, 0, 0)]
                for y in range(4):
                    for x in range(4):
                        px, py = block_column * 4 + x, block_row * 4 + y
                        if px < width and py < height:
                            pixels[py * width + px] = colours[(block[4 + y] >> (2 * x)) & 3]
        return pixels, 2
    raise SystemExit("unknown format " + fmt)


def read_with_pillow(path):
    from PIL import Image
    with Image.open(path) as image:
        image.load()
        rgba = image.convert("RGBA")
        return rgba.size, list(rgba.getdata())


def read_with_imagemagick(path, program):
    result = subprocess.run([program, path, "-depth", "8", "rgba:-"], capture_output=True, check=True)
    size = subprocess.run([program, path, "-format", "%w %h", "info:"], capture_output=True, check=True)
    width, height = map(int, size.stdout.split())
    data = result.stdout
    return (width, height), [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def read_tga(path):
    data = open(path, "rb").read()
    id_length, _, image_type = data[0], data[1], data[2]
    width, height, depth, descriptor = struct.unpack("<HHBB", data[12:18])
    if image_type != 2 or depth not in (24, 32):
        raise RuntimeError("unexpected TGA type %d depth %d" % (image_type, depth))
    step = depth // 8
    offset = 18 + id_length
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            at = offset + (y * width + x) * step
            b, g, r = data[at], data[at + 1], data[at + 2]
            row.append((r, g, b, data[at + 3] if step == 4 else 255))
        rows.append(row)
    if not descriptor & 0x20:  # origin at the bottom
        rows.reverse()
    return (width, height), [pixel for row in rows for pixel in row]


def read_with_nvdecompress(path):
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "image.dds")
        shutil.copyfile(path, copy)
        subprocess.run(["nvdecompress", copy], capture_output=True, check=True, cwd=scratch)
        return read_tga(os.path.join(scratch, "image.tga"))


def check_image(reader, fmt, width, height, path, expected, tolerance, convert):
    """Decodes `path` with the reader and compares it; the exit status."""
    try:
        if reader == "pillow":
            size, got = read_with_pillow(path)
        elif reader == "imagemagick":
            size, got = read_with_imagemagick(path, convert)
        elif reader == "nvdecompress":
            size, got = read_with_nvdecompress(path)
        else:
            raise SystemExit("unknown reader " + reader)
    except Exception as error:  # the reader refused the file
        print("%s could not read %s: %s" % (reader, fmt, error))
        return 2
    if size != (width, height) or len(got) != len(expected):
        print("%s read %s as %s, expected %dx%d" % (reader, fmt, size, width, height))
        return 1
    for index, (want, have) in enumerate(zip(expected, got)):
        if any(abs(w - h) > tolerance for w, h in zip(want, have)):
            print("%s %s pixel (%d, %d): expected %s, got %s" %
                  (reader, fmt, index % width, index // width, tuple(round(c) for c in want), have))
            return 1
    return 0


def main():
    reader, fmt, width, height, dds, raster_path = sys.argv[1:7]
    width, height = int(width), int(height)
    raster = open(raster_path, "rb").read()
    if fmt != "CMPR" and len(raster) < width * height * {"I4": 1, "I8": 1, "IA4": 1}.get(fmt, 2 if fmt != "RGB5A3" else 4):
        raise SystemExit("raster too short for %s at %dx%d" % (fmt, width, height))
    expected, tolerance = expected_pixels(fmt, width, height, raster)
    return check_image(reader, fmt, width, height, dds, expected, tolerance,
                       sys.argv[7] if len(sys.argv) > 7 else "convert")


if __name__ == "__main__":
    sys.exit(main())
