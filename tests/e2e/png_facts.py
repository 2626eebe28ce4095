#!/usr/bin/env python3
"""Reads a PNG file as a decoder does and prints what it holds as JSON: {"width", "height"}, or
{"error": ...} when it is no valid PNG. Every chunk's CRC is checked, the image data inflated and its length
compared with what the header's size, depth and colour type call for.

Usage: png_facts.py <file>"""

import json
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def facts(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise ValueError("no PNG signature")
    at = len(SIGNATURE)
    header = None
    image = b""
    chunks = []
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        chunks.append(kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            image += body
        at += 12 + length
    if not chunks or chunks[0] != b"IHDR" or chunks[-1] != b"IEND" or header is None:
        raise ValueError(f"chunks out of order: {chunks}")
    width, height, depth, colour, _, _, interlace = header
    if interlace != 0:
        raise ValueError("interlaced")
    row = (width * depth * CHANNELS[colour] + 7) // 8
    raw = zlib.decompress(image)
    if len(raw) != height * (row + 1):
        raise ValueError(f"{len(raw)} bytes of image data for {width} x {height}")
    return {"width": width, "height": height}


if __name__ == "__main__":
    try:
        print(json.dumps(facts(sys.argv[1])))
    except Exception as error:
        print(json.dumps({"error": str(error)}))
