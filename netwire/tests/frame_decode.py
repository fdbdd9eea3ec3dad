#!/usr/bin/env python3
"""Decodes a captured byte stream of game-server frames, written from the byte layout alone so
that the C++ client and its test peer are checked against a codec they do not share.

Usage: frame_decode.py CAPTURE_FILE
Prints one JSON line per frame: {"header": h, "length": n, "body": value}, where every typed
value is [type_id, data] and a typed object is a list of [key, value] pairs in wire order.
Exits with status 1 and a message on malformed input.
"""
import json
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("truncated at %d (need %d)" % (self.pos, n))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        size = struct.calcsize(fmt)
        return struct.unpack(fmt, self.take(size))[0]

    def utf(self):
        return self.take(self.unpack(">H")).decode("utf-8")


SCALARS = {1: ">B", 2: ">B", 3: ">h", 4: ">i", 5: ">q", 6: ">f", 7: ">d"}
ARRAYS = {9: ">B", 11: ">h", 12: ">i", 13: ">q", 14: ">f", 15: ">d"}


def value(r):
    t = r.unpack(">B")
    if t == 0:
        return [0, None]
    if t in SCALARS:
        v = r.unpack(SCALARS[t])
        return [t, v == 1 if t == 1 else v]
    if t == 8:
        return [8, r.utf()]
    if t in ARRAYS:
        count = r.unpack(">h")
        items = [r.unpack(ARRAYS[t]) for _ in range(count)]
        return [t, [x == 1 for x in items] if t == 9 else items]
    if t == 10:
        return [10, r.take(r.unpack(">i")).hex()]
    if t == 16:
        return [16, [r.utf() for _ in range(r.unpack(">h"))]]
    if t == 17:
        return [17, [value(r) for _ in range(r.unpack(">h"))]]
    if t == 18:
        return [18, [[r.utf(), value(r)] for _ in range(r.unpack(">h"))]]
    if t == 20:
        return [20, r.take(r.unpack(">i")).decode("utf-8")]
    raise ValueError("unknown type %d at %d" % (t, r.pos - 1))


def frames(data):
    r = Reader(data)
    while r.pos < len(data):
        header = r.unpack(">B")
        length = r.unpack(">i") if header & 0x08 else r.unpack(">H")
        body = r.take(length)
        if header & 0x20:
            body = zlib.decompress(body)
        body_reader = Reader(body)
        decoded = value(body_reader)
        if body_reader.pos != len(body):
            raise ValueError("%d bytes after the body's value" % (len(body) - body_reader.pos))
        yield {"header": header, "length": length, "body": decoded}


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        for frame in frames(data):
            print(json.dumps(frame, separators=(",", ":")))
    except (ValueError, zlib.error, UnicodeDecodeError) as fault:
        print("malformed: %s" % fault, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
