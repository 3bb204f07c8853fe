"""Reading a PNG, in Python alone: the simulator's charts, the game's icons, the
published screenshot.

read(path)   (width, height, rows) of an 8-bit RGB or RGBA PNG, not
             interlaced; each row a list of (r, g, b, a) tuples (a = 255 in an
             RGB image). Fails the test on anything else or a bad CRC.
size(path)   (width, height) from the header, or None when it is not a PNG.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
OPAQUE = 255


def size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != SIGNATURE or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def _unfilter(kind, line, previous, channels):
    """Undoes one row's filter in place (filter types 0 to 4)."""
    for i in range(len(line)):
        left = line[i - channels] if i >= channels else 0
        up = previous[i]
        if kind == 1:
            line[i] = (line[i] + left) & 255
        elif kind == 2:
            line[i] = (line[i] + up) & 255
        elif kind == 3:
            line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            corner = previous[i - channels] if i >= channels else 0
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                  else corner)) & 255


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == SIGNATURE, f"{path} is not a PNG"
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind} of {path}"
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (path, depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if raw[y * (stride + 1)]:
            _unfilter(raw[y * (stride + 1)], line, previous, channels)
        if channels == 4:
            rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        else:
            rows.append([(*line[x:x + 3], OPAQUE) for x in range(0, stride, 3)])
        previous = line
    return width, height, rows
