#!/usr/bin/env python3
"""Rewrites 8-bit RGB or RGBA PNGs without row filters; the pixels stay as they were.

The skin's large pictures are stored so: the files are smaller, and they
decode two to three times faster at every start. ImageMagick 6 does not keep
to the filter asked of it, so the drawing scripts call this afterwards.

    unfilter_png.py FILE...
"""
import struct
import sys
import zlib


def chunks(data):
    at = 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        yield data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def unfiltered_rows(raw, width, height, bpp):
    stride = width * bpp + 1
    prev = bytearray(width * bpp)
    for row in range(height):
        kind = raw[row * stride]
        line = bytearray(raw[row * stride + 1:(row + 1) * stride])
        for x in range(len(line)):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            line[x] = (line[x] + (0, a, b, (a + b) >> 1, paeth(a, b, c))[kind]) & 0xFF
        yield bytes(line)
        prev = line


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def unfilter(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s: not a PNG" % path)
    header, idat, others = None, b"", []
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        elif kind != b"IEND":
            others.append(kind)
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or colour not in (2, 6) or interlace or others:
        sys.exit("%s: only plain 8-bit RGB or RGBA PNGs are rewritten" % path)
    bpp = 3 if colour == 2 else 4
    rows = unfiltered_rows(zlib.decompress(idat), width, height, bpp)
    body = zlib.compress(b"".join(b"\0" + r for r in rows), 9)
    with open(path, "wb") as out:
        out.write(data[:8] + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b""))


if __name__ == "__main__":
    for name in sys.argv[1:]:
        unfilter(name)
