#!/usr/bin/env python3
"""Writes demo_song.mid: four bars at 120 beats per minute, a chord per bar
(C, A minor, F, G; four notes each, channel 1) under a melody of quarter and
eighth notes (channel 1), ending on a held C major chord. Format 1, two
tracks (tempo, notes), 480 ticks per quarter note.

    python3 tests/demo/make_demo_song.py tests/demo/demo_song.mid
"""
import struct
import sys

PPQ = 480


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) in any order; note-offs sort before note-ons at a tick."""
    events = sorted(events, key=lambda e: (e[0], 0 if (e[1][0] & 0xF0) == 0x80 else 1))
    data = b""
    now = 0
    for tick, message in events:
        data += var_len(tick - now) + message
        now = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def main(path):
    tempo = [(0, b"\xff\x51\x03" + (500000).to_bytes(3, "big")),  # 120 bpm
             (0, b"\xff\x58\x04\x04\x02\x18\x08")]                   # 4/4
    notes = []

    def note(start_beats, length_beats, key, velocity):
        on = int(start_beats * PPQ)
        off = int((start_beats + length_beats) * PPQ) - 1
        notes.append((on, bytes([0x90, key, velocity])))
        notes.append((off, bytes([0x80, key, 64])))

    chords = [[48, 55, 60, 64], [45, 52, 57, 60], [41, 48, 53, 57], [43, 50, 55, 59]]
    for bar, chord in enumerate(chords):
        for key in chord:
            note(bar * 4, 4, key, 70)
    melody = [(0, 1, 72), (1, 1, 76), (2, 1.5, 79), (3.5, 0.5, 77),
              (4, 1, 76), (5, 1, 72), (6, 2, 69),
              (8, 0.5, 69), (8.5, 0.5, 72), (9, 1, 77), (10, 1, 81), (11, 1, 79),
              (12, 1, 79), (13, 0.5, 77), (13.5, 0.5, 76), (14, 1, 74), (15, 1, 71)]
    for start, length, key in melody:
        note(start, length, key, 96)
    for key in [48, 55, 64, 72]:
        note(16, 3, key, 80)

    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, PPQ)
    with open(path, "wb") as f:
        f.write(header + track(tempo) + track(notes))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo_song.mid")
