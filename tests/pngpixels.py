#!/usr/bin/env python3
"""The pixels of a PNG file, whatever encoder wrote it: two builds of elemfit
must draw the same picture, while their files may be compressed or laid out
differently (palette or true colour, another zlib, another system's encoder).

pixels(path) gives (width, height, RGBA bytes, 8 bits a channel).
Non-interlaced files are decoded here; anything else goes through
ImageMagick's convert.

Usage: pngpixels.py A.png B.png   exit status 0 when both hold the same
pixels, 1 when they differ, 2 when one cannot be read.
"""
import struct
import subprocess
import sys
import zlib


class NotPNG(Exception):
    pass


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(raw, height, stride, bpp):
    rows = []
    prev = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if len(line) != stride:
            raise NotPNG("image data cut short")
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up_left = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prev[i], up_left)) & 255
        elif kind != 0:
            raise NotPNG("filter type %d" % kind)
        rows.append(line)
        prev = line
    return rows


def _expand(rows, depth, count):
    """The rows' samples, one byte each (the high byte of 16-bit ones),
    count a row."""
    if depth == 8:
        return b"".join(bytes(r[:count]) for r in rows)
    if depth == 16:
        return b"".join(bytes(r[0::2][:count]) for r in rows)
    per = 8 // depth
    mask = (1 << depth) - 1
    tables = [bytes((b >> (8 - depth * (k + 1))) & mask for b in range(256))
              for k in range(per)]
    out = bytearray()
    for r in rows:
        line = bytes(r)
        wide = bytearray(len(line) * per)
        for k in range(per):
            wide[k::per] = line.translate(tables[k])
        out += wide[:count]
    return bytes(out)


def _decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise NotPNG("no PNG signature")
    pos, idat, palette, alpha = 8, b"", None, b""
    header = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise NotPNG("no IHDR")
    width, height, depth, colour, _, _, interlace = header
    if interlace:
        return None
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    rows = _unfilter(zlib.decompress(idat), height, stride, max(1, bits // 8))
    s = _expand(rows, depth, width * channels)
    n = width * height
    out = bytearray(4 * n)
    if colour == 3:
        pal = palette + bytes(768 - len(palette))
        alpha = alpha + b"\xff" * (256 - len(alpha))
        for k in range(3):
            out[k::4] = s.translate(pal[k::3])
        out[3::4] = s.translate(alpha)
    elif colour in (0, 4):
        grey = s[0::channels]
        if depth < 8:
            step = 255 // ((1 << depth) - 1)
            grey = grey.translate(bytes(min(255, v * step) for v in range(256)))
        for k in range(3):
            out[k::4] = grey
        out[3::4] = s[1::2] if colour == 4 else b"\xff" * n
    elif colour == 2:
        for k in range(3):
            out[k::4] = s[k::3]
        out[3::4] = b"\xff" * n
    else:
        out[:] = s
    return width, height, bytes(out)


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    got = _decode(data)
    if got is not None:
        return got
    size = subprocess.run(["convert", path, "-format", "%w %h", "info:"],
                          capture_output=True, check=True).stdout.split()
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"],
                          capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), rgba


def indexed(path):
    """(width, height, depth, palette, indices) of a non-interlaced
    indexed-colour file: the PLTE chunk's bytes and one colour index a byte,
    row by row; None for any other kind of PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise NotPNG("no PNG signature")
    pos, idat, palette, header = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise NotPNG("no IHDR")
    width, height, depth, colour, _, _, interlace = header
    if colour != 3 or interlace or palette is None:
        return None
    stride = (width * depth + 7) // 8
    rows = _unfilter(zlib.decompress(idat), height, stride, 1)
    return width, height, depth, palette, bytes(_expand(rows, depth, width))


def main():
    try:
        a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
    except (OSError, NotPNG, zlib.error, KeyError, struct.error,
            subprocess.CalledProcessError) as e:
        print("pngpixels: %s" % e, file=sys.stderr)
        return 2
    return 0 if a == b else 1


if __name__ == "__main__":
    sys.exit(main())
