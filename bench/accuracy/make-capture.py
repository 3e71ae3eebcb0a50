#!/usr/bin/python3
# Writes a synthetic tuner capture of a third look (loudness-matched spots with short margins of
# near silence, programme of news, variety, documentary or animation, a sponsor card before some
# breaks) as a WAV file and prints its truth as JSON; the same seed gives the same recording.
#
#   make-capture.py SEED MINUTES OUT.wav [--rate R] [--channels 1|2] [--start programme|break]
#
# Truth: {"seconds": S, "commercials": [[start, end], ...], ...}; a break runs from the start of
# its first spot to the end of its last, margins included; sponsor cards are programme.

import argparse
import json
import os
import subprocess
import sys
import tempfile
import wave

try:
    import numpy as np
    from scipy import signal
except ImportError:
    sys.exit("make-capture: numpy and scipy are missing (run bench/accuracy/setup, or use /usr/bin/python3)")

RATE = 48000  # everything is made at this rate and resampled at the end

NEWS = ("government council report morning weather rain region minister station city schedule "
        "announced yesterday officials expected results election budget market shares prices "
        "traffic highway accident police hospital school festival temperature evening tomorrow "
        "international meeting agreement players season championship").split()
CHAT = ("really yes no wow amazing funny look what happened wait that is so good right okay "
        "seriously come on great idea let us try again hello everyone welcome back thank you").split()
SELL = ("new improved now only limited offer today free delivery call order online stores "
        "quality taste fresh natural premium value family trusted choice discover enjoy").split()
VOICES = ["en-us", "en-gb", "en-gb-x-rp", "en-029", "de", "es", "fr", "it", "nl"]


def db(x):
    return 10.0 ** (x / 20.0)


def rms(x):
    return float(np.sqrt(np.mean(x * x) + 1e-20))


def speak(tmp, rng, words, n_words, voice, speed, pitch):
    text = " ".join(rng.choice(words, size=n_words))
    path = os.path.join(tmp, "say.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", path, text],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(np.float64) / 32768.0
    x = signal.resample_poly(x, RATE, rate)
    nz = np.nonzero(np.abs(x) > 0.002)[0]
    return x[nz[0]:nz[-1] + 1] if len(nz) else x


def normalise(x, level_db):
    return x * (db(level_db) / rms(x)) if rms(x) > 1e-9 else x


def pad_to(x, n):
    return np.concatenate([x, np.zeros(n - len(x))]) if len(x) < n else x[:n]


def music(rng, seconds, bright):
    """Chords of a few partials with a pulse; bright adds a noisy hat."""
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    out = np.zeros(n)
    beat = 60.0 / rng.uniform(80, 140)
    root = rng.uniform(110, 220)
    chord_len = beat * 4
    for k in range(int(seconds / chord_len) + 1):
        a, b = int(k * chord_len * RATE), min(n, int((k + 1) * chord_len * RATE))
        if a >= n:
            break
        base = root * 2 ** (rng.choice([0, 3, 5, 7, 8, 10]) / 12.0)
        for ratio in (1.0, 1.25, 1.5, 2.0):
            for h in (1, 2, 3):
                out[a:b] += np.sin(2 * np.pi * base * ratio * h * t[a:b]) / (h * 4.0)
    env = 0.6 + 0.4 * np.exp(-((t % beat) / (beat * 0.3)))
    out *= env
    if bright:
        hat = rng.standard_normal(n) * np.exp(-((t % (beat / 2)) / 0.02))
        out += 0.15 * signal.lfilter([1, -1], [1], hat)
    return out


def laughter(rng, seconds):
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    noise = signal.lfilter(*signal.butter(2, [300 / (RATE / 2), 3000 / (RATE / 2)], "band"), rng.standard_normal(n))
    return noise * (0.5 + 0.5 * np.sin(2 * np.pi * rng.uniform(4, 7) * t) ** 2) * np.hanning(n)


def programme(tmp, rng, kind, seconds, level_db):
    """A stretch of programme of one kind, seconds long."""
    n = int(seconds * RATE)
    out = np.zeros(n)
    pos = 0
    anchors = [(str(rng.choice(VOICES)), int(rng.uniform(140, 190)), int(rng.uniform(30, 70))) for _ in range(3)]
    while pos < n:
        v = anchors[int(rng.integers(0, 1 if kind == "news" else 3))]
        words = NEWS if kind in ("news", "documentary") else CHAT
        x = normalise(speak(tmp, rng, words, int(rng.integers(6, 16)), *v), level_db)
        end = min(n, pos + len(x))
        out[pos:end] += x[:end - pos]
        pos = end
        if kind == "variety" and rng.random() < 0.4:
            lx = normalise(laughter(rng, rng.uniform(0.8, 2.5)), level_db - 4)
            end = min(n, pos + len(lx))
            out[pos:end] += lx[:end - pos]
            pos = end
        pos += int(rng.uniform(0.15, 0.5 if kind == "news" else 1.2) * RATE)
    if kind == "documentary":
        out += normalise(music(rng, seconds, False), level_db - 16)[:n]
    if kind == "animation":
        out += normalise(music(rng, seconds, True), level_db - 8)[:n]
    return out


def spot(tmp, rng, seconds, level_db):
    """A spot of exactly seconds, with 0.2-0.5 s of near silence at its head and tail."""
    n = int(round(seconds * RATE))
    head, tail = int(rng.uniform(0.2, 0.5) * RATE), int(rng.uniform(0.2, 0.5) * RATE)
    body_n = n - head - tail
    body = normalise(pad_to(music(rng, body_n / RATE, rng.random() < 0.6), body_n), level_db - rng.uniform(6, 12))
    v = (str(rng.choice(VOICES)), int(rng.uniform(160, 230)), int(rng.uniform(30, 80)))
    pos = int(rng.uniform(0.3, 1.5) * RATE)
    while pos < body_n - RATE:
        x = normalise(speak(tmp, rng, SELL, int(rng.integers(3, 8)), *v), level_db)
        end = min(body_n, pos + len(x))
        body[pos:end] += x[:end - pos]
        pos = end + int(rng.uniform(0.1, 0.5) * RATE)
    fade = int(0.05 * RATE)
    body[:fade] *= np.linspace(0, 1, fade)
    body[-fade:] *= np.linspace(1, 0, fade)
    # Loudness-matched to the programme within a few dB, as modern rules ask.
    body = normalise(body, level_db + rng.uniform(-2, 3))
    return np.concatenate([np.zeros(head), body, np.zeros(tail)])


def sponsor_card(tmp, rng, level_db):
    x = normalise(music(rng, rng.choice([5.0, 10.0]), False), level_db - 10)
    v = (str(rng.choice(VOICES)), 160, 50)
    s = normalise(speak(tmp, rng, SELL, 6, *v), level_db)
    x[int(0.5 * RATE):int(0.5 * RATE) + len(s)] += s[:len(x) - int(0.5 * RATE)]
    return x


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("seed", type=int)
    ap.add_argument("minutes", type=float)
    ap.add_argument("out")
    ap.add_argument("--rate", type=int, default=0)
    ap.add_argument("--channels", type=int, default=0)
    ap.add_argument("--start", choices=["programme", "break"], default=None)
    a = ap.parse_args()
    rng = np.random.default_rng(a.seed)
    rate = a.rate or int(rng.choice([48000, 44100, 32000]))
    channels = a.channels or int(rng.choice([1, 2]))
    start = a.start or str(rng.choice(["programme", "programme", "break"]))
    kind = str(rng.choice(["news", "variety", "documentary", "animation"]))
    level = rng.uniform(-26, -20)
    total = a.minutes * 60.0
    pieces, truth, t = [], [], 0.0
    cards = 0
    with tempfile.TemporaryDirectory() as tmp:
        in_break = start == "break"
        while t < total:
            if in_break:
                count = int(rng.integers(2, 7))
                lengths = rng.choice([15.0, 15.0, 15.0, 30.0, 30.0, 60.0], size=count)
                if not truth and start == "break":
                    lengths[0] = float(rng.uniform(4, lengths[0] - 1))  # the capture starts inside a spot
                b0 = t
                for s in lengths:
                    pieces.append(spot(tmp, rng, s, level))
                    t += len(pieces[-1]) / RATE
                truth.append([round(b0, 3), round(t, 3)])
            else:
                if truth and rng.random() < 0.4:
                    pieces.append(sponsor_card(tmp, rng, level))
                    t += len(pieces[-1]) / RATE
                    cards += 1
                p = programme(tmp, rng, kind, rng.uniform(150, 330), level)
                pieces.append(p)
                t += len(p) / RATE
                if rng.random() < 0.5 and t < total - 60:
                    card = sponsor_card(tmp, rng, level)
                    pieces.append(card)
                    t += len(card) / RATE
                    cards += 1
            in_break = not in_break
    x = np.concatenate(pieces)[:int(total * RATE)]
    seconds = len(x) / RATE
    truth = [[s, min(e, seconds)] for s, e in truth if s < seconds - 0.5]
    # The tuner: a band limit, a little hiss, then the output rate and channels.
    x = signal.sosfilt(signal.butter(6, 15500 / (RATE / 2), output="sos"), x)
    x += rng.standard_normal(len(x)) * db(level - 62)
    x = signal.resample_poly(x, rate, RATE) if rate != RATE else x
    peak = np.max(np.abs(x))
    if peak > 0.97:
        x *= 0.97 / peak
    data = np.round(x * 32767).astype(np.int16)
    if channels == 2:
        data = np.repeat(data, 2)
    with wave.open(a.out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())
    json.dump({"seconds": round(len(x) / rate, 3), "commercials": truth, "streaming": False,
               "rate": rate, "channels": channels, "start": start, "kind": kind, "sponsorCards": cards},
              sys.stdout)
    print()


if __name__ == "__main__":
    main()
