#!/usr/bin/env python3
"""Writes resources/BuiltInImpulseResponse.inc, the impulse stage's built-in response.

The response models a closed loudspeaker cabinet: the impulse response of a cascade of second-order sections
(designed at 44.1 kHz by the bilinear transform of the usual analogue prototypes), delayed so that its peak falls on
sample 16, followed by a faint decaying diffuse tail that ends at sample 4,273. The result is scaled to a peak of
0.988 and rounded to whole steps of 1/32768, stored as 16-bit integers (the engine divides by 32768).

    length            4,352 samples; 4,274 used, the last 78 exactly zero
    peak              about 0.988 at sample 16
    energy            nearly all of it in samples 0 .. 511 (the body decays within about 10 ms)
    tail              diffuse noise from sample 512 on, decaying from about -54 dB to one or two steps at 4,273

Deterministic: no randomness beyond a fixed xorshift generator. The committed .inc file is the reference; run
    python3 scripts/generate_impulse_response.py
to write it again (the print-out gives the properties and the stage's gain).
"""

import math
import os
import sys

RATE = 44100.0
LENGTH = 4352
USED = 4274
PEAK_INDEX = 16
PEAK_VALUE = 0.988
STEP = 1.0 / 32768.0
BODY_LENGTH = 512


def peaking(f, q, gain_db):
    a = 10.0 ** (gain_db / 40.0)
    w = 2.0 * math.pi * f / RATE
    alpha = math.sin(w) / (2.0 * q)
    c = math.cos(w)
    return (1 + alpha * a, -2 * c, 1 - alpha * a), (1 + alpha / a, -2 * c, 1 - alpha / a)


def low_pass(f, q):
    w = 2.0 * math.pi * f / RATE
    alpha = math.sin(w) / (2.0 * q)
    c = math.cos(w)
    return ((1 - c) / 2, 1 - c, (1 - c) / 2), (1 + alpha, -2 * c, 1 - alpha)


def high_pass(f, q):
    w = 2.0 * math.pi * f / RATE
    alpha = math.sin(w) / (2.0 * q)
    c = math.cos(w)
    return ((1 + c) / 2, -(1 + c), (1 + c) / 2), (1 + alpha, -2 * c, 1 - alpha)


def all_pass(f, q):
    w = 2.0 * math.pi * f / RATE
    alpha = math.sin(w) / (2.0 * q)
    c = math.cos(w)
    return (1 - alpha, -2 * c, 1 + alpha), (1 + alpha, -2 * c, 1 - alpha)


SECTIONS = [
    high_pass(75.0, 0.75),          # the closed box rolls off the lowest octave
    peaking(120.0, 1.3, 6.0),       # box resonance
    peaking(650.0, 1.0, -3.0),      # the usual low-mid scoop
    peaking(1700.0, 1.1, 4.0),
    peaking(3000.0, 2.2, 6.0),      # cone presence peak
    low_pass(4800.0, 0.8),          # cone break-up: fourth-order roll-off
    low_pass(5600.0, 0.6),
    all_pass(400.0, 0.7),           # the cone's phase dispersion spreads the attack over a few milliseconds
    all_pass(1500.0, 0.7),
]


def filter_through(x, section):
    (b0, b1, b2), (a0, a1, a2) = section
    y = []
    x1 = x2 = y1 = y2 = 0.0
    for v in x:
        out = (b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0
        x2, x1 = x1, v
        y2, y1 = y1, out
        y.append(out)
    return y


def xorshift(seed):
    state = seed
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield state / 4294967296.0 * 2.0 - 1.0


def body():
    x = [1.0] + [0.0] * (LENGTH - 1)
    for section in SECTIONS:
        x = filter_through(x, section)
    peak_at = max(range(LENGTH), key=lambda i: abs(x[i]))
    if peak_at > PEAK_INDEX:
        sys.exit("the body peaks too late: %d" % peak_at)
    shift = PEAK_INDEX - peak_at
    return [0.0] * shift + x[: LENGTH - shift]


def tail():
    # Diffuse energy starting softly around sample 200, about -54 dB at 512, reaching one or two steps at 4,273.
    start_level = 0.002
    end_level = 1.5 * STEP
    decay = (USED - 1 - BODY_LENGTH) / math.log(start_level / end_level)
    noise = xorshift(0x2545F491)
    out = [0.0] * LENGTH
    smoothed = 0.0
    for i in range(LENGTH):
        smoothed = 0.6 * smoothed + 0.4 * next(noise)   # a gentle low-pass on the noise
        if i < 200 or i >= USED:
            continue
        fade_in = min(1.0, (i - 200) / 312.0)
        out[i] = fade_in * start_level * math.exp(-(i - BODY_LENGTH) / decay) * smoothed * 2.0
    return out


def generate():
    h = body()
    scale = PEAK_VALUE / abs(h[PEAK_INDEX])
    sign = 1.0 if h[PEAK_INDEX] > 0 else -1.0
    t = tail()
    values = [sign * scale * h[i] + t[i] for i in range(LENGTH)]

    steps = [int(round(v / STEP)) for v in values]
    for i in range(USED, LENGTH):
        steps[i] = 0
    if steps[USED - 1] == 0:
        # The last used sample is kept at one step so that exactly USED samples are significant.
        steps[USED - 1] = 1 if values[USED - 1] >= 0 else -1
    return steps


def report(steps):
    h = [s * STEP for s in steps]
    energy = sum(v * v for v in h)
    body_energy = sum(v * v for v in h[:BODY_LENGTH])
    peak_at = max(range(LENGTH), key=lambda i: abs(h[i]))
    print("peak %.6f at %d, energy in first %d samples %.6f%%, last used %d" % (
        h[peak_at], peak_at, BODY_LENGTH, 100.0 * body_energy / energy, max(i for i in range(LENGTH) if h[i] != 0)))
    for f in (50, 100, 120, 200, 400, 650, 1000, 1700, 2000, 3000, 4000, 6000, 8000, 12000):
        re = sum(h[n] * math.cos(2 * math.pi * f * n / RATE) for n in range(LENGTH))
        im = sum(h[n] * math.sin(2 * math.pi * f * n / RATE) for n in range(LENGTH))
        g = math.hypot(re, im)
        print("  %5d Hz  |H| %8.3f   stage gain 0.054|H| %6.2f dB" % (f, g, 20 * math.log10(max(0.054 * g, 1e-12))))


def main():
    steps = generate()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "resources", "BuiltInImpulseResponse.inc")
    with open(path, "w") as out:
        out.write("// Generated by scripts/generate_impulse_response.py: the built-in impulse response in steps of\n")
        out.write("// 1/32768, %d samples. Do not edit by hand.\n" % LENGTH)
        for i in range(0, LENGTH, 16):
            out.write(", ".join("%d" % s for s in steps[i:i + 16]) + ",\n")
    report(steps)


if __name__ == "__main__":
    main()
