#!/usr/bin/env python3
"""Decodes the PNG of the glyph sheets with an independent reader and compares
its pixels with the image the font held, exactly.

usage: png_reader_check.py READER FORMAT WIDTH HEIGHT PNG RASTER [CONVERT]

READER   pillow | imagemagick
FORMAT, RASTER and CONVERT as for dds_reader_check.py. The PNG holds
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
    return check.check_image(reader, fmt, width, height, png, expected, 0,
                             sys.argv[7] if len(sys.argv) > 7 else "convert")


if __name__ == "__main__":
    sys.exit(main())
