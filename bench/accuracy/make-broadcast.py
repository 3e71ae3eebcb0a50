#!/usr/bin/python3
# Writes a synthetic broadcast (programme of several kinds, commercial breaks, a capture style)
# as a WAV file in chunks and prints its truth as JSON; the same seed gives the same recording.
#
#   make-broadcast.py SEED MINUTES OUT.wav [--streaming] [--rate R] [--channels C] [--bits 8|16]
#                     [--start programme|break|spot] [--capture digital|analogue]
#
# Truth: {"seconds": S, "commercials": [[start, end], ...], "streaming": bool, ...}; a spot's
# interval runs to the next spot of its break, so the gaps inside a break are commercial, and
# idents and bumpers of the station between programme and break are programme.

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import wave
from fractions import Fraction

try:
    import numpy as np
    from scipy import signal
except ImportError:
    sys.exit("make-broadcast: numpy and scipy are missing (run bench/accuracy/setup, or use /usr/bin/python3)")

# ---- words and voices -----------------------------------------------------------------------

WORDS = ("the a and of to in that it is was for on with as his they at be this from have or by one "
         "had not but what all were when we there can an your which their said if do will each about "
         "how up out them then she many some so these would other into has more her two like him see "
         "time could no make than first been its who now people my made over did down only way find "
         "use may water long little very after words called just where most know get through back "
         "much before go good new write our used me man too any day same right look think also around "
         "another came come work three word must because does part even place well such here take why "
         "things help put years different away again off went old number great tell men say small "
         "every found still between name should home big give air line set own under read last never "
         "us left end along while might next sound below saw something thought both few those always "
         "looked show large often together asked house world going want school important until form "
         "food keep children feet land side without boy once animals life enough took sometimes four "
         "head above kind began almost live page got earth need far hand high year mother light parts "
         "country father let night following picture being study second eyes soon times story boys "
         "since white days ever paper hard near sentence better best across during today others sure "
         "means knew garden weather river morning evening market village season").split()
SPOT_WORDS = ("new now only today sale offer free save call visit order fresh best price deal limited "
              "taste quality family trusted discover enjoy clean fast easy great value special "
              "everyone choice premium natural online stores near you try it").split()
BRAND_SYLLABLES = "ka lo mi ra ten vo zu pel dor ix an sor bri qua ne tel fo gar min sy".split()
LANGS_EN = ["en-us", "en-gb", "en-gb-scotland", "en-029", "en-gb-x-rp", "en-gb-x-gbclan"]
LANGS_OTHER = ["de", "fr", "es", "it", "nl", "pt", "sv", "pl"]
VARIANTS_M = ["m1", "m2", "m3", "m4", "m5", "m6", "m7", "klatt", "klatt2", "john", "max", "paul",
              "robert", "Andy", "david", "edward", "Lee", "Mike", "norbert", "travis"]
VARIANTS_F = ["f1", "f2", "f3", "f4", "f5", "linda", "steph", "Annie", "Andrea", "belinda",
              "anika", "shelby", "Alicia"]


class Ctx:
    """What every renderer needs: the output rate and a scratch folder for the synthesiser."""

    def __init__(self, rate, tmp):
        self.rate = rate  # output sampling rate, Hz
        self.tmp = tmp  # scratch folder for espeak-ng's files
        self.calls = 0  # synthesiser calls so far (names the scratch files)


def db(x):
    return 10.0 ** (x / 20.0)


def rms(x):
    return float(np.sqrt(np.mean(np.square(x)) + 1e-20))


def sentence(rng, words, n_lo, n_hi):
    n = int(rng.integers(n_lo, n_hi + 1))
    return " ".join(rng.choice(words, n)) + rng.choice([".", ".", ",", "?", "!"])


def brand(rng):
    return "".join(rng.choice(BRAND_SYLLABLES, int(rng.integers(2, 4)))).capitalize()


def pick_voice(rng, other_share=0.15):
    lang = rng.choice(LANGS_OTHER) if rng.random() < other_share else rng.choice(LANGS_EN)
    female = rng.random() < 0.5
    variant = rng.choice(VARIANTS_F if female else VARIANTS_M)
    return {"voice": "%s+%s" % (lang, variant), "speed": int(rng.integers(130, 200)),
            "pitch": int(rng.integers(25, 75)), "gap": int(rng.integers(0, 6))}


def speak(ctx, text, v, speed_scale=1.0):
    """Speech of `text` in voice `v` at the output rate (mono), peak about 0.5."""
    ctx.calls += 1
    path = os.path.join(ctx.tmp, "s%d.wav" % ctx.calls)
    cmd = ["espeak-ng", "-v", v["voice"], "-s", str(int(v["speed"] * speed_scale)), "-p", str(v["pitch"]),
           "-g", str(v["gap"]), "-w", path, text]
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode != 0 or not os.path.exists(path):
        return np.zeros(int(0.5 * ctx.rate))
    with wave.open(path, "rb") as w:
        src_rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
    os.remove(path)
    x = trim_silence(x)
    if src_rate != ctx.rate:
        f = Fraction(ctx.rate, src_rate).limit_denominator(1000)
        x = signal.resample_poly(x, f.numerator, f.denominator)
    peak = np.max(np.abs(x)) if x.size else 0.0
    return x * (0.5 / peak) if peak > 0 else x


def trim_silence(x, thr=0.003):
    idx = np.nonzero(np.abs(x) > thr)[0]
    if idx.size == 0:
        return x[:0]
    return x[max(0, idx[0] - 50): idx[-1] + 50]


# ---- sound building blocks ----------------------------------------------------------------------

def noise_colour(rng, n, kind):
    w = rng.standard_normal(n)
    if kind == "white":
        return w
    if kind == "pink":  # Paul Kellet's economy filter
        b, a = [0.049922035, -0.095993537, 0.050612699, -0.004408786], [1, -2.494956002, 2.017265875, -0.522189400]
        return signal.lfilter(b, a, w) * 8.0
    return signal.lfilter([1.0], [1.0, -0.995], w) * 0.1  # brown


def room_tone(ctx, rng, n, level_db):
    x = noise_colour(rng, n, "pink")
    b, a = signal.butter(2, min(4000.0, 0.45 * ctx.rate) / (ctx.rate / 2))
    x = signal.lfilter(b, a, x)
    return x * db(level_db) / rms(x) if n > 0 else x


def reverb(ctx, rng, x, seconds, wet):
    n = max(8, int(seconds * ctx.rate))
    ir = rng.standard_normal(n) * np.exp(-np.arange(n) / (n / 5.0))
    ir /= np.sqrt(np.sum(ir ** 2))
    y = signal.fftconvolve(x, ir)[: x.size]
    return x + wet * y


def fade(x, n_in, n_out):
    x = x.copy()
    if n_in > 0:
        n_in = min(n_in, x.shape[-1])
        x[..., :n_in] *= np.linspace(0.0, 1.0, n_in)
    if n_out > 0:
        n_out = min(n_out, x.shape[-1])
        x[..., x.shape[-1] - n_out:] *= np.linspace(1.0, 0.0, n_out)
    return x


def fit_length(x, n):
    """Pads with silence or cuts to n samples (last axis)."""
    if x.shape[-1] >= n:
        return x[..., :n]
    pad = np.zeros(x.shape[:-1] + (n - x.shape[-1],))
    return np.concatenate([x, pad], axis=-1)


def stereo(x, pan=0.0):
    """A mono signal placed at pan (-1 left .. 1 right)."""
    return np.vstack([x * np.sqrt(0.5 * (1 - pan)), x * np.sqrt(0.5 * (1 + pan))])


def add_at(buf, x, pos):
    """Adds x into buf (both shape (2, n) or (n,)) from sample pos, clipped at the ends."""
    n = buf.shape[-1]
    if pos >= n or pos + x.shape[-1] <= 0:
        return
    a, b = max(0, pos), min(n, pos + x.shape[-1])
    buf[..., a:b] += x[..., a - pos: b - pos]


def compress(x, drive):
    """A loud, limited master: soft-clipped with `drive` and normalised to peak 0.95."""
    y = np.tanh(x * drive / (np.max(np.abs(x)) + 1e-9))
    return y * (0.95 / (np.max(np.abs(y)) + 1e-9))


# ---- music ------------------------------------------------------------------------------------

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]


def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def tone(ctx, hz, seconds, harmonics, attack, decay):
    n = max(1, int(seconds * ctx.rate))
    t = np.arange(n) / ctx.rate
    x = np.zeros(n)
    for k, amp in enumerate(harmonics, start=1):
        if hz * k < 0.45 * ctx.rate:
            x += amp * np.sin(2 * np.pi * hz * k * t)
    env = np.minimum(1.0, t / max(attack, 1e-3)) * np.exp(-t / decay)
    env[-min(n, 64):] *= np.linspace(1, 0, min(n, 64))
    return x * env


def drum(ctx, rng, kind):
    if kind == "kick":
        n = int(0.25 * ctx.rate)
        t = np.arange(n) / ctx.rate
        f = 50 + 90 * np.exp(-t / 0.03)
        return np.sin(2 * np.pi * np.cumsum(f) / ctx.rate) * np.exp(-t / 0.08)
    if kind == "snare":
        n = int(0.2 * ctx.rate)
        t = np.arange(n) / ctx.rate
        b, a = signal.butter(2, [min(1500, 0.4 * ctx.rate) / (ctx.rate / 2), min(6000, 0.45 * ctx.rate) / (ctx.rate / 2)], "band")
        return (0.6 * signal.lfilter(b, a, rng.standard_normal(n)) * 3 + 0.4 * np.sin(2 * np.pi * 185 * t)) * np.exp(-t / 0.05)
    n = int(0.05 * ctx.rate)
    b, a = signal.butter(2, min(7000, 0.4 * ctx.rate) / (ctx.rate / 2), "high")
    return signal.lfilter(b, a, rng.standard_normal(n)) * np.exp(-np.arange(n) / (0.012 * ctx.rate)) * 0.5


def at(ctx, rng, seconds):
    """A played note's first sample: the beat's time with a few milliseconds of human error."""
    return int((seconds + rng.normal(0.0, 0.006)) * ctx.rate)


def vel(rng):
    """A played note's loudness, about 1.5 dB either way."""
    return db(rng.normal(0.0, 1.5))


def music(ctx, rng, seconds, style):
    """A piece of `style` (pop, ballad, ambient, jingle, march) as stereo, peak about 0.7."""
    n = int(seconds * ctx.rate)
    buf = np.zeros((2, n))
    bpm = {"pop": rng.uniform(100, 140), "ballad": rng.uniform(65, 90), "ambient": rng.uniform(50, 70),
           "jingle": rng.uniform(110, 150), "march": rng.uniform(110, 125)}[style]
    beat = 60.0 / bpm
    scale = MAJOR if rng.random() < 0.65 else MINOR
    root = int(rng.integers(45, 58))
    prog = [int(d) for d in rng.choice([0, 3, 4, 5, 1], 4)]
    prog[0] = 0
    bar = 4 * beat
    chord_bars = 2 if style in ("ambient", "ballad") else 1
    pad_h = [[1, .5, .3, .2, .1], [1, .2, .05], [1, .7, .5, .35, .25, .15]][int(rng.integers(0, 3))]
    lead_h = [[1, 0, .33, 0, .2], [1, .4, .1], [1, .6, .4, .3]][int(rng.integers(0, 3))]
    drums = style in ("pop", "jingle", "march") or (style == "ballad" and rng.random() < 0.5)
    t, ci = 0.0, 0
    mel = 7
    while t < seconds:
        deg = prog[ci % len(prog)]
        dur = bar * chord_bars
        notes = [root + 12 + scale[(deg + k) % 7] + 12 * ((deg + k) // 7) for k in (0, 2, 4)]
        if rng.random() < 0.4:  # another voicing: the lowest note an octave up
            notes = notes[1:] + [notes[0] + 12]
        for j, m in enumerate(notes):
            x = tone(ctx, midi_hz(m), min(dur, seconds - t) + 0.3, pad_h, 0.05 if style != "ambient" else 0.6, dur * 0.8)
            add_at(buf, stereo(x * 0.12 * vel(rng), pan=(j - 1) * 0.5), at(ctx, rng, t))
        for b in range(int(dur / beat)):
            bt = t + b * beat
            if style != "ambient":
                bass = root - 12 + scale[(deg + (4 if rng.random() < 0.25 else 0)) % 7]
                add_at(buf, stereo(tone(ctx, midi_hz(bass), beat * 0.9, [1, .5, .2], 0.01, beat * 0.5) * 0.25 * vel(rng)),
                       at(ctx, rng, bt))
            if drums:
                if b % 2 == 0:
                    add_at(buf, stereo(drum(ctx, rng, "kick") * 0.5 * vel(rng)), at(ctx, rng, bt))
                else:
                    add_at(buf, stereo(drum(ctx, rng, "snare") * 0.3 * vel(rng), 0.1), at(ctx, rng, bt))
                for h in (0, 0.5, 0.75) if rng.random() < 0.1 else (0, 0.5):
                    add_at(buf, stereo(drum(ctx, rng, "hat") * 0.2 * vel(rng), -0.3), at(ctx, rng, bt + h * beat))
        if style != "ambient" or rng.random() < 0.5:
            mt = t
            while mt < t + dur:
                step = beat * rng.choice([0.5, 1, 1, 2]) if style != "ballad" else beat * rng.choice([1, 2])
                mel = int(np.clip(mel + rng.integers(-2, 3), 0, 13))
                if rng.random() < 0.85:
                    m = root + 24 + scale[mel % 7] + 12 * (mel // 7)
                    add_at(buf, stereo(tone(ctx, midi_hz(m), step * 0.95, lead_h, 0.01, step) * 0.22 * vel(rng), 0.2),
                           at(ctx, rng, mt))
                mt += step
        t += dur
        ci += 1
    peak = np.max(np.abs(buf)) + 1e-9
    return buf * (0.7 / peak)


# ---- programme kinds ------------------------------------------------------------------------------

def speech_turns(ctx, rng, seconds, voices, pause_lo, pause_hi, words_hi=16):
    """Turns of speech by `voices` with pauses between them, mono, exact length."""
    n = int(seconds * ctx.rate)
    out = np.zeros(n)
    pos = int(rng.uniform(0, pause_hi) * ctx.rate)
    k = int(rng.integers(0, len(voices)))
    while pos < n:
        v = voices[k]
        text = " ".join(sentence(rng, WORDS, 4, words_hi) for _ in range(int(rng.integers(1, 4))))
        x = speak(ctx, text, v) * db(rng.uniform(-3, 1))
        add_at(out, x, pos)
        pos += x.size + int(rng.uniform(pause_lo, pause_hi) * ctx.rate)
        if rng.random() < 0.7:
            k = (k + 1) % len(voices)
    return out


def prog_talk(ctx, rng, show, seconds):
    x = speech_turns(ctx, rng, seconds, show["voices"], 0.15, 1.1)
    x = reverb(ctx, rng, x, show["room"], 0.25)
    x = x * db(show["level"]) / 0.18 + room_tone(ctx, rng, x.size, show["level"] - 38)
    return stereo(x)


def prog_music(ctx, rng, show, seconds):
    """One song, faded out, and a short gap or none before the next."""
    gap = float(rng.choice([0.0, rng.uniform(0.2, 2.0)]))
    x = music(ctx, rng, seconds - gap, rng.choice(["pop", "ballad", "pop", "march"]))
    x = fade(x, int(rng.uniform(0.0, 1.5) * ctx.rate), int(rng.uniform(0.5, 3.0) * ctx.rate))
    return fit_length(x * db(show["level"] + 4) / 0.2, int(seconds * ctx.rate))


def prog_talk_music(ctx, rng, show, seconds):
    bed = music(ctx, rng, seconds, rng.choice(["ambient", "ballad", "pop"])) * db(rng.uniform(-20, -12))
    x = speech_turns(ctx, rng, seconds, show["voices"], 0.1, 0.8)
    x = reverb(ctx, rng, x, show["room"] * 0.5, 0.15)
    return (stereo(x / 0.18) + bed / 0.2) * db(show["level"])


def prog_drama(ctx, rng, show, seconds):
    x = speech_turns(ctx, rng, seconds, show["voices"], 1.5, 6.0, words_hi=9)
    x = reverb(ctx, rng, x, show["room"] * 1.5, 0.35) * db(show["level"] - 6) / 0.18
    out = stereo(x) + stereo(room_tone(ctx, rng, x.size, show["level"] - 44))
    if rng.random() < 0.5:
        pad = music(ctx, rng, seconds, "ambient") * db(show["level"] - 22) / 0.2
        out += fade(pad, int(3 * ctx.rate), int(3 * ctx.rate))
    return out


def prog_sports(ctx, rng, show, seconds):
    n = int(seconds * ctx.rate)
    crowd = noise_colour(rng, n, "pink")
    b, a = signal.butter(2, [200 / (ctx.rate / 2), min(3500, 0.45 * ctx.rate) / (ctx.rate / 2)], "band")
    crowd = signal.lfilter(b, a, crowd)
    crowd /= rms(crowd)
    t = np.arange(n) / ctx.rate
    swell = 0.6 + 0.25 * np.sin(2 * np.pi * t / rng.uniform(8, 20) + rng.uniform(0, 6))
    for _ in range(int(seconds / 12) + 1):  # cheers
        c, w = rng.uniform(0, seconds), rng.uniform(1.5, 5)
        swell += 1.2 * np.exp(-((t - c) / w) ** 2)
    crowd_l = crowd * swell * db(show["level"] - 8)
    crowd_r = np.roll(crowd, int(0.013 * ctx.rate)) * swell * db(show["level"] - 8)
    x = speech_turns(ctx, rng, seconds, show["voices"], 0.1, 0.6, words_hi=12) * db(show["level"]) / 0.18
    out = np.vstack([crowd_l, crowd_r]) + stereo(x)
    for _ in range(int(rng.integers(0, 3))):  # a whistle
        w = tone(ctx, rng.uniform(2800, 3400), rng.uniform(0.3, 1.0), [1, .3], 0.01, 2.0)
        add_at(out, stereo(w * db(show["level"] - 4)), int(rng.uniform(0, seconds) * ctx.rate))
    return out


PIECE_SECONDS = {"talk": (15, 40), "music": (60, 120), "talk+music": (40, 100), "drama": (20, 50),
                 "sports": (20, 60)}  # how long one rendered piece of each kind runs
PROGRAMMES = {"talk": prog_talk, "music": prog_music, "talk+music": prog_talk_music,
              "drama": prog_drama, "sports": prog_sports}


def new_show(rng, kind=None):
    kind = kind or rng.choice(list(PROGRAMMES))
    nv = int(rng.integers(1, 4))
    return {"kind": str(kind), "voices": [pick_voice(rng) for _ in range(nv)],
            "room": rng.uniform(0.02, 0.12), "level": rng.uniform(-24, -17)}


# ---- spots and idents ---------------------------------------------------------------------------

def render_spot(ctx, spot):
    """One commercial's sound (stereo, its nominal length), made from its own seed."""
    rng = np.random.default_rng(spot["seed"])
    n = int(round(spot["seconds"] * ctx.rate))
    body = spot["seconds"] - spot["head"] - spot["tail"]
    style = spot["style"]
    buf = np.zeros((2, int(body * ctx.rate)))
    name = brand(rng)
    announcer = pick_voice(rng, 0.1)
    announcer["speed"] = int(rng.integers(165, 230))
    if style != "talk only":
        bed = music(ctx, rng, body, rng.choice(["pop", "jingle", "ballad"] if style != "soft" else ["ballad", "ambient"]))
        buf += fit_length(bed, buf.shape[1]) * db(rng.uniform(-14, -6) if style != "music" else 0)
    if style in ("announcer", "talk only", "soft", "dialogue"):
        pos = int(rng.uniform(0.2, 1.5) * ctx.rate)
        voices = [announcer] if style != "dialogue" else [pick_voice(rng), pick_voice(rng), announcer]
        k = 0
        while pos < buf.shape[1] - ctx.rate:
            text = sentence(rng, SPOT_WORDS + WORDS[:60], 4, 10) + " " + name + "."
            x = speak(ctx, text, voices[k % len(voices)]) * 1.1
            add_at(buf, stereo(x), pos)
            pos += x.size + int(rng.uniform(0.1, 0.5) * ctx.rate)
            k += 1
    tag = speak(ctx, name + ". " + rng.choice(["Try it today.", "Only at your store.", "Call now.", "Made for you."]), announcer)
    add_at(buf, stereo(tag), buf.shape[1] - tag.size - int(0.3 * ctx.rate))
    buf = fade(buf, int(rng.uniform(0.005, 0.15) * ctx.rate), int(rng.uniform(0.02, 0.4) * ctx.rate))
    if spot["loud"]:
        buf = compress(buf, rng.uniform(2.0, 5.0)) * db(rng.uniform(-3, -0.5))
    else:
        buf = buf * db(spot["level"]) / (rms(buf) + 1e-9)
    out = np.zeros((2, n))
    add_at(out, buf, int(spot["head"] * ctx.rate))
    return out


def render_ident(ctx, ident, level_db):
    """The station's ident or bumper: a chime of a few notes and its name spoken."""
    rng = np.random.default_rng(ident["seed"])
    n = int(ident["seconds"] * ctx.rate)
    buf = np.zeros((2, n))
    root = int(rng.integers(60, 72))
    for i, step in enumerate(rng.choice([0, 4, 7, 12, 5], int(rng.integers(3, 6)))):
        add_at(buf, stereo(tone(ctx, midi_hz(root + int(step)), 0.6, [1, .5, .25, .12], 0.005, 0.3) * 0.3),
               int((0.1 + 0.18 * i) * ctx.rate))
    v = speak(ctx, ident["text"], ident["voice"])
    add_at(buf, stereo(v * 0.8), int(min(1.2, 0.4 * ident["seconds"]) * ctx.rate))
    buf = fade(buf, int(0.01 * ctx.rate), int(0.3 * ctx.rate))
    return buf * db(level_db) / (rms(buf) + 1e-9)


SPOT_STYLES = ["announcer", "announcer", "music", "soft", "dialogue", "talk only"]


def new_spot(rng, seconds, loud_share, level):
    return {"seed": int(rng.integers(1, 2 ** 31)), "seconds": float(seconds),
            "head": float(rng.choice([0.0, rng.uniform(0.02, 0.3)])), "tail": float(rng.choice([0.0, rng.uniform(0.05, 0.4)])),
            "style": str(rng.choice(SPOT_STYLES)), "loud": bool(rng.random() < loud_share),
            "level": float(level + rng.uniform(-3, 3)), "uses": 0}


# ---- the running order --------------------------------------------------------------------------

TV_LENGTHS = [15] * 8 + [30] * 5 + [20, 60]
STREAM_LENGTHS = [15] * 3 + [30] * 4 + [60]


def break_lengths(rng, streaming):
    """The nominal spot lengths of one break and the seconds of its closing bumper (0: none)."""
    if not streaming:
        return [int(rng.choice(TV_LENGTHS)) for _ in range(int(rng.integers(2, 7)))], 0.0
    kind = rng.choice(["short", "pod95", "pod120", "free"])
    if kind == "short":
        return [int(rng.choice([15, 30, 30]))] * int(rng.integers(1, 3)), 0.0
    if kind == "pod95":
        lengths = [[30, 30, 30], [15, 15, 30, 30], [60, 30], [30, 15, 15, 30], [15, 15, 15, 15, 30]][int(rng.integers(0, 5))]
        return [int(x) for x in rng.permutation(lengths)], float(rng.uniform(3, 10))
    if kind == "pod120":
        lengths = [[30, 30, 30, 30], [60, 60], [60, 30, 30], [15, 15, 30, 60], [30, 30, 15, 15, 30]][int(rng.integers(0, 5))]
        return [int(x) for x in rng.permutation(lengths)], 0.0
    return [int(rng.choice(STREAM_LENGTHS)) for _ in range(int(rng.integers(2, 6)))], 0.0


def choose_spot(rng, pool, seconds, st, in_break):
    """A spot of `seconds` from the pool (a repeat of an earlier break) or a new one, by the
    recording's repeat rate."""
    same = [s for s in pool if s["nominal"] == seconds and s["repeats"] and all(s is not b for b in in_break)]
    if same and rng.random() < st["repeat"]:
        s = same[int(rng.integers(0, len(same)))]
    else:
        s = new_spot(rng, seconds + (rng.uniform(-0.08, 0.12) if st["streaming"] else 0.0), st["loud"], st["spot_level"])
        s["seconds"] = round(s["seconds"], 3)
        s["repeats"] = bool(rng.random() < 0.6)
        s["nominal"] = seconds
        s["number"] = len(pool)
        pool.append(s)
    s["uses"] += 1
    return s


def gap_events(rng, style):
    """The joint between two spots: a silence, nothing, a short dip or a fade."""
    if style == "mixed":
        style = rng.choice(["silence", "none", "dip", "fade"])
    if style == "silence":
        return {"gap": float(rng.uniform(0.1, 0.8)), "joint": "silence"}
    if style == "none":
        return {"gap": 0.0, "joint": "none"}
    if style == "dip":
        return {"gap": float(rng.uniform(0.0, 0.15)), "joint": "dip"}
    return {"gap": float(rng.uniform(0.0, 0.3)), "joint": "fade"}


def running_order(rng, seconds, st):
    """Events [kind, start, length, params] covering [-lead, seconds], and the recording's lead-in."""
    events = []
    t = 0.0
    pool = []
    show = new_show(rng)
    shows = [show]
    breaks = 0
    first = True
    lead = 0.0
    tail_in_break = rng.random() < 0.35
    while t < seconds:
        if not (first and st["start"] in ("break", "spot")):
            lo, hi = (70, 240) if not st["streaming"] else (110, 330)
            length = float(rng.uniform(lo, hi))
            if first and st["streaming"] and rng.random() < 0.5:
                length = float(rng.uniform(40, 120))  # the programme's opening before a pre-roll break
            if t + length > seconds - 20:
                if tail_in_break and breaks > 0 and seconds - t > 30:
                    length = max(10.0, seconds - t - rng.uniform(15, 60))
                    tail_in_break = False
                else:
                    length = seconds - t + 1.0
            if breaks > 0 and rng.random() < 0.3:
                show = new_show(rng)
                shows.append(show)
            end_style = str(rng.choice(["cut", "fade", "pause"]))
            events.append(["programme", t, length, {"show": show, "end": end_style,
                                                   "pause": float(rng.uniform(0.2, 1.0)) if end_style != "cut" else 0.0}])
            t += length + events[-1][3]["pause"]
            if t >= seconds:
                break
        if st["ident"] and rng.random() < 0.6 and not first:
            events.append(["ident", t, st["ident"]["seconds"], {"ident": st["ident"]}])
            t += st["ident"]["seconds"] + float(rng.uniform(0.1, 0.6))
        lengths, bumper = break_lengths(rng, st["streaming"])
        style = st["joint"] if rng.random() < 0.7 else "mixed"
        if first and st["start"] == "spot":
            lead = float(rng.uniform(2, lengths[0] - 2))
            t -= lead
        in_break = []
        for i, ln in enumerate(lengths):
            spot = choose_spot(rng, pool, ln, st, in_break)
            in_break.append(spot)
            events.append(["spot", t, spot["seconds"], {"spot": spot, "break": breaks}])
            t += spot["seconds"]
            if i + 1 < len(lengths):
                g = gap_events(rng, style)
                events[-1][3]["joint"] = g["joint"]
                t += g["gap"]
        if bumper > 0:
            events.append(["bumper", t, bumper, {"break": breaks, "seed": int(rng.integers(1, 2 ** 31))}])
            t += bumper
        t += float(rng.uniform(0.0, 0.9))
        breaks += 1
        first = False
    return events, lead, pool, shows


# ---- capture ------------------------------------------------------------------------------------

class Capture:
    """The recording chain, run chunk by chunk: analogue faults, channel mix-down and sample format."""

    def __init__(self, rng, rate, channels, bits, style):
        self.rate, self.channels, self.bits, self.style = rate, channels, bits, style
        self.rng = rng
        self.pos = 0  # samples written so far
        self.zi = {}
        if style == "analogue":
            self.hum_hz = float(rng.choice([50.0, 60.0]))
            self.hum_db = float(rng.uniform(-62, -46))
            self.hiss_db = float(rng.uniform(-66, -52))
            self.lp = signal.butter(4, min(rng.uniform(7000, 15000), 0.45 * rate) / (rate / 2), output="sos")
            self.hp = signal.butter(2, rng.uniform(30, 80) / (rate / 2), "high", output="sos")
            self.wow_hz = float(rng.uniform(0.3, 1.2))
            self.wow_depth = float(rng.uniform(0.0003, 0.0015))  # speed deviation, share
            self.drift = [(float(rng.uniform(0.3, 1.2)), float(rng.uniform(60, 400)), float(rng.uniform(0, 6.3))) for _ in range(3)]
            self.history = np.zeros((2, 0))
        self.dither = rng.random() < 0.5

    def _wow(self, x):
        a = self.wow_depth / (2 * np.pi * self.wow_hz) * self.rate  # delay amplitude, samples
        h = int(2 * a) + 4
        hist = self.history if self.history.shape[1] else np.zeros((2, h))
        buf = np.concatenate([hist, x], axis=1)
        idx = np.arange(x.shape[1]) + self.pos
        d = a * (1 + np.sin(2 * np.pi * self.wow_hz * idx / self.rate))
        at = hist.shape[1] + np.arange(x.shape[1]) - d
        grid = np.arange(buf.shape[1])
        y = np.vstack([np.interp(at, grid, buf[c]) for c in range(2)])
        self.history = buf[:, -h:]
        return y

    def _filter(self, name, sos, x):
        if name not in self.zi:
            self.zi[name] = np.zeros((sos.shape[0], 2, 2))
        y = np.empty_like(x)
        for c in range(2):
            y[c], self.zi[name][:, c, :] = signal.sosfilt(sos, x[c], zi=self.zi[name][:, c, :])
        return y

    def process(self, x):
        """Returns the bytes of chunk x (stereo float at the output rate)."""
        n = x.shape[1]
        t = (np.arange(n) + self.pos) / self.rate
        if self.style == "analogue":
            x = self._wow(x)
            gain_db = sum(a * np.sin(2 * np.pi * t / p + ph) for a, p, ph in self.drift)
            x = x * db(gain_db)
            x = self._filter("lp", self.lp, x)
            hum = sum(db(self.hum_db - 6 * k) * np.sin(2 * np.pi * self.hum_hz * (k + 1) * t) for k in range(4))
            x = x + hum + self.rng.standard_normal((2, n)) * db(self.hiss_db)
            x = self._filter("hp", self.hp, x)
        self.pos += n
        if self.channels == 1:
            x = x.mean(axis=0, keepdims=True)
        full = 127.0 if self.bits == 8 else 32767.0
        y = x * full
        if self.dither:
            y = y + self.rng.random(y.shape) - self.rng.random(y.shape)
        y = np.clip(np.round(y), -full - 1, full)
        if self.bits == 8:
            return (y + 128).astype(np.uint8).T.tobytes()
        return y.astype("<i2").T.tobytes()


class Writer:
    """Sends the timeline's sound through the capture into the file, dropping the lead-in."""

    def __init__(self, wav, capture, rate, origin, total):
        self.wav, self.capture, self.rate = wav, capture, rate
        self.origin = origin  # timeline time of the first sample pushed, s (negative: a lead-in)
        self.skip = int(round(-origin * rate))  # samples still to drop before the recording starts
        self.left = total  # samples still to write
        self.pushed = 0  # samples pushed so far, dropped ones included

    def time(self):
        """The timeline time of the next sample, s."""
        return self.origin + self.pushed / self.rate

    def push(self, x):
        self.pushed += x.shape[1]
        if self.skip > 0:
            k = min(self.skip, x.shape[1])
            x = x[:, k:]
            self.skip -= k
        x = x[:, : self.left]
        for a in range(0, x.shape[1], 1 << 16):
            self.wav.writeframes(self.capture.process(x[:, a: a + (1 << 16)]))
        self.left -= x.shape[1]


# ---- rendering the running order -----------------------------------------------------------------

def render_programme(ctx, rng, ev, writer):
    _, start, length, p = ev
    show = p["show"]
    n_total = int(round(length * ctx.rate))
    done = 0
    while done < n_total:
        piece = min(n_total - done, int(rng.uniform(*PIECE_SECONDS[show["kind"]]) * ctx.rate))
        x = PROGRAMMES[show["kind"]](ctx, rng, show, piece / ctx.rate)
        x = fit_length(x, piece)
        if done == 0:
            x = fade(x, int(0.02 * ctx.rate), 0)
        if done + piece >= n_total:
            x = fade(x, 0, int((rng.uniform(0.8, 2.5) if p["end"] == "fade" else 0.01) * ctx.rate))
        writer.push(np.clip(x, -1, 1))
        done += piece
    if p["pause"] > 0:
        writer.push(np.zeros((2, int(p["pause"] * ctx.rate))))


def render_events(ctx, rng, events, writer, spot_level):
    cache = {}
    for i, ev in enumerate(events):
        kind, start, length, p = ev
        if writer.left <= 0:
            break
        # each event starts where the timeline puts it (gaps between them are silence)
        have = writer.time()
        if start - have > 0.0005:
            writer.push(np.zeros((2, int(round((start - have) * ctx.rate)))))
        if kind == "programme":
            render_programme(ctx, rng, ev, writer)
        elif kind == "ident":
            writer.push(render_ident(ctx, p["ident"], spot_level - 2))
        elif kind == "bumper":
            b = {"seed": p["seed"], "seconds": length, "text": "Your programme will continue after these messages.",
                 "voice": {"voice": "en-us+f2", "speed": 160, "pitch": 50, "gap": 0}}
            writer.push(render_ident(ctx, b, spot_level))
        else:
            spot = p["spot"]
            key = id(spot)
            if key not in cache:
                cache[key] = render_spot(ctx, spot)
            x = cache[key]
            if spot["uses"] <= 1 or all(e[3].get("spot") is not spot for e in events[i + 1:]):
                del cache[key]
            joint = p.get("joint")
            nxt = events[i + 1] if i + 1 < len(events) else None
            prev_joint = events[i - 1][3].get("joint") if i > 0 and events[i - 1][0] == "spot" else None
            x = shape_joint(ctx, rng, x, prev_joint, joint if nxt is not None and nxt[0] == "spot" else None)
            writer.push(x)


def shape_joint(ctx, rng, x, before, after):
    """Dips and fades a spot at its joints with its neighbours in the break."""
    x = x.copy()
    for side, joint in (("in", before), ("out", after)):
        if joint == "fade":
            k = int(rng.uniform(0.3, 1.0) * ctx.rate)
            x = fade(x, k, 0) if side == "in" else fade(x, 0, k)
        elif joint == "dip":
            k = int(rng.uniform(0.08, 0.3) * ctx.rate)
            g = db(rng.uniform(-30, -15))
            if side == "in":
                x[:, :k] *= g
            else:
                x[:, x.shape[1] - k:] *= g
    return x


# ---- the truth ----------------------------------------------------------------------------------

def truth_of(events, lead, seconds):
    """The commercials of the recording: each spot or bumper to the next one of its break."""
    ads = [e for e in events if e[0] in ("spot", "bumper")]
    out = []
    for i, e in enumerate(ads):
        a, b = e[1], e[1] + e[2]
        if i + 1 < len(ads) and ads[i + 1][3]["break"] == e[3]["break"]:
            b = ads[i + 1][1]
        a, b = max(0.0, a), min(seconds, b)
        if b > a:
            out.append([round(a, 3), round(b, 3)])
    return out


def main():
    ap = argparse.ArgumentParser(description="Writes a synthetic broadcast and prints its truth.")
    ap.add_argument("seed", type=int)
    ap.add_argument("minutes", type=float)
    ap.add_argument("out")
    ap.add_argument("--streaming", action="store_true")
    ap.add_argument("--rate", type=int, default=44100)
    ap.add_argument("--channels", type=int, choices=[1, 2], default=2)
    ap.add_argument("--bits", type=int, choices=[8, 16], default=16)
    ap.add_argument("--start", choices=["programme", "break", "spot"])
    ap.add_argument("--capture", choices=["digital", "analogue"])
    a = ap.parse_args()
    if shutil.which("espeak-ng") is None:
        sys.exit("make-broadcast: espeak-ng is missing (run bench/accuracy/setup)")
    if a.minutes <= 0 or a.rate < 8000 or a.rate > 96000:
        sys.exit("make-broadcast: minutes must be positive and the rate 8000 to 96000 Hz")
    rng = np.random.default_rng([a.seed, 7717])
    seconds = a.minutes * 60.0
    st = {"streaming": a.streaming,
          "start": a.start or str(rng.choice(["programme", "programme", "break", "spot"] if not a.streaming
                                             else ["programme", "break", "break", "spot"])),
          "capture": a.capture or str(rng.choice(["digital", "digital", "analogue"])),
          "repeat": float(rng.choice([0.0, 0.25, 0.5, 0.7])),
          "loud": float(rng.choice([0.2, 0.6, 0.9])) if not a.streaming else float(rng.choice([0.0, 0.3, 0.6])),
          "joint": str(rng.choice(["silence", "silence", "none", "dip", "fade"])) if not a.streaming
          else str(rng.choice(["none", "none", "silence", "dip"])),
          "spot_level": float(rng.uniform(-22, -16))}
    st["ident"] = None
    if rng.random() < 0.6:
        st["ident"] = {"seed": int(rng.integers(1, 2 ** 31)), "seconds": float(rng.uniform(2.5, 6.0)),
                       "text": "You are watching channel %s." % brand(rng), "voice": pick_voice(rng, 0.0)}
    events, lead, pool, shows = running_order(rng, seconds, st)
    total = int(round(seconds * a.rate))
    part = a.out + ".part"  # the file gets its name only once whole
    try:
        with tempfile.TemporaryDirectory(prefix="make-broadcast-") as tmp:
            ctx = Ctx(a.rate, tmp)
            cap = Capture(np.random.default_rng([a.seed, 991]), a.rate, a.channels, a.bits, st["capture"])
            with open(part, "wb") as f, wave.open(f, "wb") as w:
                w.setnchannels(a.channels)
                w.setsampwidth(a.bits // 8)
                w.setframerate(a.rate)
                writer = Writer(w, cap, a.rate, -lead, total)
                render_events(ctx, np.random.default_rng([a.seed, 31]), events, writer, st["spot_level"])
                if writer.left > 0:
                    writer.push(np.zeros((2, writer.left)))
        os.replace(part, a.out)
    except OSError as e:
        if os.path.exists(part):
            os.remove(part)
        sys.exit("make-broadcast: cannot write %s: %s" % (a.out, e.strerror or e))
    spots = [e[3]["spot"] for e in events if e[0] == "spot"]
    truth = {"seconds": round(seconds, 3), "commercials": truth_of(events, lead, seconds), "streaming": a.streaming,
             "format": "%dHz %d-bit %s" % (a.rate, a.bits, "mono" if a.channels == 1 else "stereo"),
             "start": st["start"], "capture": st["capture"], "joints": st["joint"], "repeat rate": st["repeat"],
             "programme": [s["kind"] for s in shows],
             "spots": len(spots), "distinct spots": len({id(s) for s in spots}),
             "repeated spots": len([s for s in pool if s["uses"] > 1]),
             "ends in a break": bool(events[-1][0] != "programme"),
             "spot numbers": [e[3]["spot"]["number"] if e[0] == "spot" else -1
                              for e in events if e[0] in ("spot", "bumper") and e[1] + e[2] > 0 and e[1] < seconds],
             "spot styles": [e[3]["spot"]["style"] + (" loud" if e[3]["spot"]["loud"] else "") if e[0] == "spot" else "bumper"
                             for e in events if e[0] in ("spot", "bumper") and e[1] + e[2] > 0 and e[1] < seconds]}
    print(json.dumps(truth))


if __name__ == "__main__":
    main()
