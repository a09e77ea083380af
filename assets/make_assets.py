#!/usr/bin/env python3
"""Makes the sounds and board skins that the program embeds (standard library only).

Run from anywhere: python3 assets/make_assets.py
Writes assets/sounds/*.wav, assets/skins/*.png and assets/assets.qrc.
The output is deterministic, so running it again gives the same bytes.
"""

import math
import os
import random
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# name, sample rate, bits, length in seconds (what the program stores with each sound)
SOUNDS = [
    ("upisao.wav", 22050, 16, 0.23),
    ("Kraj.wav", 11025, 8, 2.27),
    ("kocke.wav", 22050, 16, 0.22),
    ("najava.wav", 11025, 8, 0.15),
    ("oznacio.wav", 11025, 8, 0.16),
    ("Hello.wav", 8000, 8, 0.57),
]

SKIN_WIDTH, SKIN_HEIGHT = 208, 150


# ---------------------------------------------------------------- sounds

def frame_count(rate, seconds):
    return int(round(rate * seconds))


def envelope(t, length, attack=0.004, release=0.012):
    """Soft start and end, so no sound begins or ends with a click."""
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = min(1.0, (length - t) / release) if release > 0 else 1.0
    return max(0.0, min(a, r))


def tone(t, freq, partials=((1.0, 1.0),)):
    return sum(amp * math.sin(2 * math.pi * freq * ratio * t) for ratio, amp in partials)


def note(t, start, freq, decay, partials, peak=1.0):
    """A struck note: instant attack (a few ms), exponential decay."""
    u = t - start
    if u < 0:
        return 0.0
    attack = min(1.0, u / 0.003)
    return peak * attack * math.exp(-u / decay) * tone(u, freq, partials)


def sound_written(rate, n):
    # A light two-note marimba "plink": the pen touching the sheet.
    marimba = ((1.0, 1.0), (3.93, 0.22), (9.2, 0.05))
    out = []
    for i in range(n):
        t = i / rate
        s = note(t, 0.0, 659.25, 0.045, marimba, 0.55) + note(t, 0.065, 987.77, 0.06, marimba, 0.6)
        out.append(s * envelope(t, n / rate, 0.0005, 0.02))
    return out


def sound_game_over(rate, n):
    # A short brass-like fanfare: C E G, then a held C chord with a gentle vibrato.
    brass = tuple((k, 1.0 / k ** 1.3) for k in range(1, 6))
    length = n / rate
    steps = [(0.00, 523.25, 0.16), (0.16, 659.25, 0.16), (0.32, 783.99, 0.16), (0.48, 659.25, 0.12)]
    chord = [523.25, 659.25, 783.99, 1046.5]
    chord_start = 0.62
    out = []
    for i in range(n):
        t = i / rate
        s = 0.0
        for start, freq, dur in steps:
            u = t - start
            if 0 <= u < dur + 0.05:
                env = min(1.0, u / 0.015) * (1.0 if u < dur else max(0.0, 1 - (u - dur) / 0.05))
                s += 0.55 * env * math.exp(-u / 0.5) * tone(u, freq, brass)
        u = t - chord_start
        if u >= 0:
            env = min(1.0, u / 0.03) * math.exp(-u / 0.9)
            vib = 1 + 0.004 * math.sin(2 * math.pi * 5.5 * u) * min(1.0, u / 0.4)
            for k, freq in enumerate(chord):
                s += (0.22 if k < 3 else 0.28) * env * tone(u, freq * vib, brass)
        out.append(s * envelope(t, length, 0.002, 0.25))
    return out


def sound_dice(rate, n):
    # Dice rattling on a table: a run of short, ringing clicks that come closer together.
    rng = random.Random(1502)
    length = n / rate
    hits = []
    t = 0.004
    gap = 0.034
    while t < length - 0.03:
        hits.append((t, rng.uniform(0.45, 1.0), rng.choice((2300.0, 2900.0, 3600.0, 4400.0))))
        t += gap * rng.uniform(0.6, 1.3)
        gap *= 0.86
    out = [0.0] * n
    for start, amp, ring in hits:
        first = int(start * rate)
        for i in range(first, min(n, first + int(0.03 * rate))):
            u = i / rate - start
            burst = rng.uniform(-1, 1) * math.exp(-u / 0.0015)
            body = math.sin(2 * math.pi * ring * u) * math.exp(-u / 0.006)
            knock = math.sin(2 * math.pi * 900 * u) * math.exp(-u / 0.004)
            out[i] += amp * (0.35 * burst + 0.45 * body + 0.3 * knock)
    return [s * envelope(i / rate, length, 0.0005, 0.02) for i, s in enumerate(out)]


def sound_announce(rate, n):
    # A rising two-tone call: "attention, announced".
    soft_square = ((1.0, 1.0), (3.0, 0.25), (5.0, 0.08))
    length = n / rate
    out = []
    for i in range(n):
        t = i / rate
        if t < 0.07:
            s = tone(t, 783.99, soft_square) * envelope(t, 0.07, 0.004, 0.008)
        else:
            u = t - 0.07
            s = tone(u, 1174.66, soft_square) * envelope(u, length - 0.07, 0.004, 0.03)
        out.append(0.7 * s)
    return out


def sound_hold(rate, n):
    # A soft wooden "tok": a falling sine with a quick decay and a tiny click on top.
    rng = random.Random(5)
    length = n / rate
    out = []
    phase = 0.0
    for i in range(n):
        t = i / rate
        freq = 520 + 700 * math.exp(-t / 0.012)
        phase += 2 * math.pi * freq / rate
        s = 0.85 * math.sin(phase) * math.exp(-t / 0.035)
        s += 0.25 * rng.uniform(-1, 1) * math.exp(-t / 0.002)
        out.append(s * envelope(t, length, 0.0008, 0.03))
    return out


def sound_hello(rate, n):
    # A friendly doorbell "hel-lo": two bell notes, a fourth apart, ringing into each other.
    bell = ((1.0, 1.0), (2.0, 0.35), (3.0, 0.12), (4.2, 0.06))
    length = n / rate
    out = []
    for i in range(n):
        t = i / rate
        s = note(t, 0.0, 783.99, 0.22, bell, 0.55) + note(t, 0.19, 1046.5, 0.28, bell, 0.6)
        out.append(s * envelope(t, length, 0.002, 0.06))
    return out


SYNTHS = {
    "upisao.wav": sound_written,
    "Kraj.wav": sound_game_over,
    "kocke.wav": sound_dice,
    "najava.wav": sound_announce,
    "oznacio.wav": sound_hold,
    "Hello.wav": sound_hello,
}


def write_wav(path, rate, bits, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    gain = 0.89 / peak  # normalise, leaving headroom
    if bits == 16:
        data = b"".join(struct.pack("<h", int(round(s * gain * 32767))) for s in samples)
    else:
        data = bytes(max(0, min(255, 128 + int(round(s * gain * 127)))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(data)


# ---------------------------------------------------------------- pictures

def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class TileNoise:
    """Smooth value noise that wraps around, so a tile joins itself seamlessly."""

    def __init__(self, seed, cells_x, cells_y):
        rng = random.Random(seed)
        self.cx, self.cy = cells_x, cells_y
        self.grid = [[rng.random() for _ in range(cells_x)] for _ in range(cells_y)]

    def at(self, u, v):
        """u, v in tile units (0..1 covers the tile once)."""
        x = (u % 1.0) * self.cx
        y = (v % 1.0) * self.cy
        x0, y0 = int(x), int(y)
        fx, fy = x - x0, y - y0
        fx = fx * fx * (3 - 2 * fx)
        fy = fy * fy * (3 - 2 * fy)
        x1, y1 = (x0 + 1) % self.cx, (y0 + 1) % self.cy
        g = self.grid
        top = g[y0][x0] + (g[y0][x1] - g[y0][x0]) * fx
        bottom = g[y1][x0] + (g[y1][x1] - g[y1][x0]) * fx
        return top + (bottom - top) * fy


def clamp_byte(v):
    return max(0, min(255, int(round(v))))


def silk_skin(w, h):
    # Grey silk crumpled into soft folds: a warped, ridged height field lit from the top left,
    # with a soft sheen along the folds.
    warp_u = TileNoise(31, 3, 3)
    warp_v = TileNoise(32, 3, 3)
    folds = [(TileNoise(11, 5, 4), 0.8), (TileNoise(12, 9, 7), 0.4), (TileNoise(13, 17, 13), 0.12)]
    creases = [(TileNoise(14, 6, 5), 0.6), (TileNoise(15, 11, 8), 0.35), (TileNoise(16, 23, 17), 0.12)]
    height = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            u, v = x / w, y / h
            u2 = u + 0.25 * (warp_u.at(u, v) - 0.5)
            v2 = v + 0.25 * (warp_v.at(u, v) - 0.5)
            s = sum(amp * noise.at(u2, v2) for noise, amp in folds)
            for noise, amp in creases:
                s -= amp * abs(2.0 * noise.at(u2 + 0.3, v2) - 1.0) ** 0.8
            height[y][x] = s
    light = (-0.5, -0.6, 1.0)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)
    relief = 9.0 * (w / 416)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            dx = (height[y][(x + 1) % w] - height[y][(x - 1) % w]) * relief
            dy = (height[(y + 1) % h][x] - height[(y - 1) % h][x]) * relief
            nn = math.sqrt(dx * dx + dy * dy + 1.0)
            diffuse = max(0.0, (-dx * light[0] - dy * light[1] + light[2]) / nn)
            sheen = diffuse ** 12
            level = 40 + 72 * diffuse + 40 * sheen + 18 * height[y][x]
            row.append((clamp_byte(level * 0.97), clamp_byte(level), clamp_byte(level * 1.06)))
        rows.append(row)
    return rows


def wood_skin(w, h):
    # Reddish-brown planks laid across the board, with grain, knots of darker rings,
    # dark seams and staggered butt joints.
    rng = random.Random(77)
    planks = 5
    plank_h = h / planks
    warp = TileNoise(21, 3, 10)
    grain = TileNoise(22, 2, 60)
    fibre = TileNoise(23, 90, 150)
    tone_noise = TileNoise(24, 6, 5)
    plank_info = []
    for p in range(planks):
        joint = rng.uniform(0.15, 0.85)
        shade = rng.uniform(0.88, 1.1)
        offset = rng.uniform(0, 1)
        plank_info.append((joint, shade, offset))
    seam = max(1.0, h / 150)
    rows = []
    for y in range(h):
        p = min(planks - 1, int(y / plank_h))
        joint, shade, offset = plank_info[p]
        in_plank = (y - p * plank_h) / plank_h  # 0 top .. 1 bottom
        row = []
        for x in range(w):
            u, v = x / w, y / h
            # pieces left and right of the joint are different boards
            piece = 0 if u < joint else 1
            piece_offset = offset + 0.37 * piece
            wv = v * 3 + piece_offset + 0.35 * warp.at(u + piece_offset, v)
            rings = 0.5 + 0.5 * math.sin(2 * math.pi * (wv * 6 + 2.5 * grain.at(u * 0.5 + piece_offset, v)))
            rings = rings ** 3
            f = fibre.at(u + piece_offset, v)
            t = tone_noise.at(u + piece_offset, v)
            light = shade * (0.82 + 0.25 * t) * (1.0 - 0.28 * rings) * (0.93 + 0.1 * f)
            # a slight bevel: plank tops catch the light, bottoms fall into shadow
            if in_plank < 0.06:
                light *= 1.12
            elif in_plank > 0.92:
                light *= 0.8
            r, g, b = 150 * light, 72 * light, 44 * light
            # seams between planks and at the joints
            dist_seam = min(y - p * plank_h, (p + 1) * plank_h - y)
            if dist_seam < seam:
                r, g, b = r * 0.35, g * 0.3, b * 0.3
            if abs(u - joint) * w < seam:
                r, g, b = r * 0.4, g * 0.35, b * 0.35
            row.append((clamp_byte(r), clamp_byte(g), clamp_byte(b)))
        rows.append(row)
    return rows


def halve(rows):
    """Box-filters a picture to half its size (the 1x picture from the 2x one)."""
    h, w = len(rows) // 2, len(rows[0]) // 2
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            px = [rows[2 * y + dy][2 * x + dx] for dy in (0, 1) for dx in (0, 1)]
            row.append(tuple(clamp_byte(sum(c[i] for c in px) / 4) for i in range(3)))
        out.append(row)
    return out


SKINS = [("skin1", silk_skin), ("skin2", wood_skin)]


def write_qrc(path):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/sounds">']
    lines += ['    <file alias="%s">sounds/%s</file>' % (name, name) for name, _, _, _ in SOUNDS]
    lines += ['  </qresource>', '  <qresource prefix="/skins">']
    for name, _ in SKINS:
        lines.append('    <file alias="%s.png">skins/%s.png</file>' % (name, name))
        lines.append('    <file alias="%s@2x.png">skins/%s@2x.png</file>' % (name, name))
    lines += ['  </qresource>', '</RCC>', '']
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    os.makedirs(os.path.join(HERE, "sounds"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "skins"), exist_ok=True)
    for name, rate, bits, seconds in SOUNDS:
        n = frame_count(rate, seconds)
        write_wav(os.path.join(HERE, "sounds", name), rate, bits, SYNTHS[name](rate, n))
    for name, make in SKINS:
        big = make(2 * SKIN_WIDTH, 2 * SKIN_HEIGHT)
        write_png(os.path.join(HERE, "skins", name + "@2x.png"), 2 * SKIN_WIDTH, 2 * SKIN_HEIGHT, big)
        write_png(os.path.join(HERE, "skins", name + ".png"), SKIN_WIDTH, SKIN_HEIGHT, halve(big))
    write_qrc(os.path.join(HERE, "assets.qrc"))


if __name__ == "__main__":
    main()
