#!/usr/bin/env python3
"""Writes the effect sounds under assets/sounds/ (16-bit mono WAV, 22050 Hz).

Each sound is made from sines and filtered noise with soft attacks and exponential decays, so
nothing clicks or rings harshly. The same seed gives the same files, so regenerating changes
nothing unless this script changes. Run from anywhere: python3 scripts/make_effect_sounds.py
"""
import math
import os
import random
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "sounds")


def samples(seconds):
    return range(int(seconds * RATE))


def lowpass(xs, cutoff):
    """One-pole low-pass filter: softens noise into rumble or hiss."""
    a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    y, out = 0.0, []
    for x in xs:
        y += a * (x - y)
        out.append(y)
    return out


def noise(rng, seconds):
    return [rng.uniform(-1, 1) for _ in samples(seconds)]


def envelope(n, attack, decay):
    """Attack over `attack` seconds, then exponential decay with time constant `decay`."""
    out = []
    for i in range(n):
        t = i / RATE
        rise = min(1.0, t / attack) if attack > 0 else 1.0
        out.append(rise * math.exp(-max(0.0, t - attack) / decay))
    return out


def fade_tail(xs, seconds=0.01):
    n = min(len(xs), int(seconds * RATE))
    for i in range(n):
        xs[len(xs) - 1 - i] *= i / n
    return xs


def normalise(xs, peak):
    top = max(abs(x) for x in xs) or 1.0
    return [x * peak / top for x in xs]


def write(name, xs):
    path = os.path.join(OUT, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, x)) * 32767)) for x in xs))


def thud(rng, seconds, f0, f1, decay, peak, rumble):
    """A falling low tone with a little low-passed noise: a body meeting the ground."""
    n = len(samples(seconds))
    env = envelope(n, 0.004, decay)
    phase, out = 0.0, []
    dust = lowpass(noise(rng, seconds), rumble)
    for i in range(n):
        t = i / n
        phase += 2 * math.pi * (f0 + (f1 - f0) * t) / RATE
        out.append(env[i] * (math.sin(phase) + 1.5 * dust[i]))
    return fade_tail(normalise(out, peak))


def step(rng, seconds, cutoff, peak):
    n = len(samples(seconds))
    env = envelope(n, 0.003, seconds / 4)
    scuff = lowpass(lowpass(noise(rng, seconds), cutoff), cutoff)
    return fade_tail(normalise([e * s for e, s in zip(env, scuff)], peak))


def slide_loop(rng, seconds, peak):
    """Steady gravel hiss that loops without a seam: the end is crossfaded into the start."""
    fade = int(0.1 * RATE)
    raw = lowpass(lowpass(noise(rng, seconds + fade / RATE), 900), 1400)
    n = len(raw) - fade
    out = raw[:n]
    for i in range(fade):
        w = i / fade
        out[i] = raw[i] * w + raw[n + i] * (1 - w)
    # A slow wobble keeps it from sounding like static.
    out = [x * (0.85 + 0.15 * math.sin(2 * math.pi * 3 * i / n)) for i, x in enumerate(out)]
    return normalise(out, peak)


def strike(rng, seconds, peak):
    """Blade on target: a short muted knock with a few quiet inharmonic partials."""
    n = len(samples(seconds))
    knock = lowpass(noise(rng, seconds), 1800)
    out = []
    for i in range(n):
        t = i / RATE
        ring = (0.5 * math.sin(2 * math.pi * 520 * t) * math.exp(-t / 0.09)
                + 0.3 * math.sin(2 * math.pi * 830 * t) * math.exp(-t / 0.06)
                + 0.15 * math.sin(2 * math.pi * 1270 * t) * math.exp(-t / 0.04))
        body = math.sin(2 * math.pi * 110 * t) * math.exp(-t / 0.05)
        rise = min(1.0, t / 0.002)
        out.append(rise * (ring + body + 1.2 * knock[i] * math.exp(-t / 0.02)))
    return fade_tail(normalise(out, peak))


def whoosh(rng, seconds, peak):
    """Air moved by a swing: noise whose brightness and loudness rise and fall."""
    n = len(samples(seconds))
    raw = noise(rng, seconds)
    y1 = y2 = 0.0
    out = []
    for i, x in enumerate(raw):
        t = i / n
        shape = math.sin(math.pi * t) ** 2
        cutoff = 400 + 1600 * shape
        a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
        y1 += a * (x - y1)
        y2 += a * (y1 - y2)
        out.append(shape * y2)
    return fade_tail(normalise(out, peak))


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = random.Random(17)
    write("land_big.wav", thud(rng, 0.45, 110, 45, 0.12, 0.7, 300))
    write("land_small.wav", thud(rng, 0.22, 150, 80, 0.05, 0.45, 500))
    write("step_1.wav", step(rng, 0.09, 1100, 0.3))
    write("step_2.wav", step(rng, 0.08, 1400, 0.28))
    write("slide.wav", slide_loop(rng, 1.0, 0.3))
    write("hit.wav", strike(rng, 0.3, 0.7))
    write("hit_flesh.wav", thud(rng, 0.16, 140, 70, 0.04, 0.55, 900))
    write("swing.wav", whoosh(rng, 0.24, 0.45))


if __name__ == "__main__":
    main()
