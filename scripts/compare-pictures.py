#!/usr/bin/env python3
"""Compares the pictures two builds' tests wrote (their test-output folders), for
example a build on Debian's JUCE against one on a JUCE 8 tree:

    scripts/compare-pictures.py build/test-output build-juce8/test-output
    scripts/compare-pictures.py build/test-output build-juce8/test-output --above 8

For each PNG in both folders it prints how many pixels differ and by how much at
most (the largest difference of any channel, 0..255). With --above N it also
lists the runs of rows holding pixels that differ by more than N, with their
horizontal extent: enough to tell text from shapes. Only the standard library
is used; it reads the 8-bit, non-interlaced PNGs JUCE writes."""

import argparse
import os
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")

    position, compressed = 8, b""
    width = height = channels = None

    while position < len(data):
        (length,) = struct.unpack(">I", data[position : position + 4])
        kind = data[position + 4 : position + 8]
        chunk = data[position + 8 : position + 8 + length]
        position += 12 + length

        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or interlace != 0 or colour_type not in (0, 2, 4, 6):
                raise ValueError(f"{path}: only 8-bit non-interlaced PNGs are read")
            channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
        elif kind == b"IDAT":
            compressed += chunk

    raw = zlib.decompress(compressed)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0

    for _ in range(height):
        kind, row = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        at += 1 + stride

        for x in range(stride):
            left = row[x - channels] if x >= channels else 0
            up = previous[x]
            up_left = previous[x - channels] if x >= channels else 0

            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255

        rows.append(bytes(row))
        previous = row

    return width, height, channels, rows


def compare(path_a, path_b, above):
    width, height, channels, rows_a = read_png(path_a)
    size_b = read_png(path_b)

    if size_b[:3] != (width, height, channels):
        return f"sizes differ: {width}x{height} against {size_b[0]}x{size_b[1]}", []

    rows_b = size_b[3]
    differing = largest = 0
    flagged = {}  # row -> (first x, last x, largest difference) of pixels above the threshold

    for y in range(height):
        if rows_a[y] == rows_b[y]:
            continue

        for x in range(width):
            start = x * channels
            d = max(abs(rows_a[y][start + k] - rows_b[y][start + k]) for k in range(channels))

            if d:
                differing += 1
                largest = max(largest, d)

            if above is not None and d > above:
                first, last, most = flagged.get(y, (x, x, 0))
                flagged[y] = (min(first, x), max(last, x), max(most, d))

    runs = []
    for y in sorted(flagged):
        first, last, most = flagged[y]
        if runs and runs[-1][1] == y - 1:
            run = runs[-1]
            runs[-1] = (run[0], y, min(run[2], first), max(run[3], last), max(run[4], most))
        else:
            runs.append((y, y, first, last, most))

    share = 100.0 * differing / (width * height)
    return f"{width}x{height}, {differing} pixels differ ({share:.2f} %), by at most {largest}", runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--above", type=int, help="list the rows with pixels differing by more than this")
    options = parser.parse_args()

    names = sorted(n for n in os.listdir(options.first) if n.endswith(".png"))
    common = [n for n in names if os.path.exists(os.path.join(options.second, n))]

    if not common:
        print("no pictures in both folders", file=sys.stderr)
        return 1

    for name in common:
        summary, runs = compare(os.path.join(options.first, name), os.path.join(options.second, name), options.above)
        print(f"{name}: {summary}")

        for top, bottom, first, last, most in runs:
            print(f"    rows {top}..{bottom}, x {first}..{last}: up to {most}")

    return 0


if __name__ == "__main__":
    sys.exit(main())
