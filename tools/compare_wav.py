#!/usr/bin/env python3
"""Compares two WAV files of 32-bit float samples: the same shape, and every
sample within a tolerance. Prints the largest difference; exits 1 when they
differ by more."""
import struct
import sys


def samples(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, fmt, body = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[at + 8:at + 24])
        elif cid == b"data":
            body = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if fmt is None or body is None or fmt[0] not in (3, 0xFFFE) or fmt[5] != 32:
        sys.exit(f"{path}: not 32-bit float samples")
    return fmt[1], fmt[2], struct.unpack(f"<{len(body) // 4}f", body)


def main():
    a, b, tolerance = sys.argv[1], sys.argv[2], float(sys.argv[3])
    ca, ra, sa = samples(a)
    cb, rb, sb = samples(b)
    if (ca, ra, len(sa)) != (cb, rb, len(sb)):
        sys.exit(f"{a} and {b} differ in channels, rate or length")
    worst = max((abs(x - y) for x, y in zip(sa, sb)), default=0.0)
    print(f"{len(sa)} samples, largest difference {worst:g} (tolerance {tolerance:g})")
    sys.exit(0 if worst <= tolerance else 1)


if __name__ == "__main__":
    main()
