#!/usr/bin/env python3
"""Decodes the PNG of the glyph sheets with an independent reader and compares
its pixels with the image the font held, exactly.

usage: png_reader_check.py READER FORMAT WIDTH HEIGHT PNG RASTER [CONVERT]

READER, FORMAT, RASTER and CONVERT as for dds_reader_check.py. The PNG holds
5- and 6-bit channels widened by bit replication and DXT1's in-between colours
rounded down, so no tolerance is needed. Exit status 0 when every pixel
matches, 1 on a mismatch, 2 when the reader failed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dds_reader_check as check  # noqa: E402


def replicate(value, bits):
    return (value << (8 - bits) | value >> (2 * bits - 8)) & 0xFF


def main():
    reader, fmt, width, height, png, raster_path = sys.argv[1:7]
    width, height = int(width), int(height)
    raster = open(raster_path, "rb").read()
    check.expand = replicate
    expected, _ = check.expected_pixels(fmt, width, height, raster)
    expected = [tuple(int(channel) for channel in pixel) for pixel in expected]  # rounded down
    try:
        if reader == "pillow":
            size, got = check.read_with_pillow(png)
        elif reader == "imagemagick":
            size, got = check.read_with_imagemagick(png, sys.argv[7] if len(sys.argv) > 7 else "convert")
        else:
            raise SystemExit("unknown reader " + reader)
    except Exception as error:  # the reader refused the file
        print("%s could not read %s: %s" % (reader, fmt, error))
        return 2
    if size != (width, height) or len(got) != len(expected):
        print("%s read %s as %s, expected %dx%d" % (reader, fmt, size, width, height))
        return 1
    for index, (want, have) in enumerate(zip(expected, got)):
        if tuple(want) != tuple(have):
            print("%s %s pixel (%d, %d): expected %s, got %s" % (reader, fmt, index % width, index // width, want, have))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
