// spotlift-gen: writes a synthetic broadcast recording (programme with commercial breaks) as a
// PCM WAV file and prints where the breaks truly lie.
//
// The recording: a lead-in (the end of a previous spot), then programme stretches and breaks
// in turn, then a tail (the start of the next programme). Programme is music-like: chords of
// mixed tones with slow amplitude movement, short quiet pauses and a little noise, never
// fully silent. A break is a run of 15- and 30-second spots; every boundary (programme to
// spot, spot to spot, spot to programme, lead-in and tail) is a short stretch of digital
// silence, with the sound fading out just before it, as real breaks have.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLeadInSeconds = 20.0;   // cut by the detector as the stretch before the first mark
constexpr double kTailSeconds = 20.0;     // cut as the stretch after the last mark
constexpr double kMinMinutes = 3.0;       // room for a lead-in, two programme stretches, a break, a tail
constexpr double kMaxMinutes = 600.0;
constexpr double kBreakEveryMinutes = 7.5;  // one break per this much recording
constexpr double kMinProgrammeSeconds = 45.0;
// The boundary silence: long enough for the scene-change test (which wants about 0.7 s of
// silence around its test point), short enough to stay one mark.
constexpr double kSilenceMinSeconds = 0.80;
constexpr double kSilenceMaxSeconds = 0.90;
constexpr double kFadeOutSeconds = 0.25;   // the sound falls away before each silence
constexpr double kFadeInSeconds = 0.03;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;  // RIFF sizes are 32-bit
constexpr int kToneCount = 4;

struct Options {
  double minutes = 30.0;
  uint32_t rate = 44100;
  uint32_t channels = 2;
  uint32_t bits = 16;
  uint32_t seed = 1;
  const char* out = nullptr;
};

// Small deterministic generator (xorshift32).
struct Random {
  uint32_t state = 1;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  double Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }  // 0 <= u < 1
  double Between(double a, double b) { return a + (b - a) * Uniform(); }
};

enum PieceKind { kLeadIn, kProgramme, kSpot, kTail };

// One stretch between two boundary silences. Its sound runs from start + silence of the
// boundary before it up to end, where the next boundary's silence begins.
struct Piece {
  PieceKind kind = kProgramme;
  double start = 0;         // seconds: where the previous boundary's silence begins (0 for the first)
  double end = 0;           // seconds: where this piece's closing silence begins
  double silenceAfter = 0;  // seconds of silence from end (0 for the last piece)
  int breakIndex = -1;      // for spots: the break it belongs to
};

void PrintUsage() {
  std::fprintf(stderr,
               "usage: spotlift-gen [--minutes M] [--rate R] [--channels C] [--bits 8|16] "
               "[--seed S] OUT.wav\n"
               "  writes a synthetic broadcast (default 30 minutes, 44100 Hz, stereo, 16-bit)\n"
               "  and prints the positions of its breaks\n");
}

bool ParseNumber(const char* text, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return false;
    bool hasValue = i + 1 < argc;
    double v = 0;
    if (std::strcmp(arg, "--minutes") == 0 && hasValue && ParseNumber(argv[++i], &v)) {
      if (v < kMinMinutes || v > kMaxMinutes) {
        std::fprintf(stderr, "spotlift-gen: --minutes must lie in %.0f..%.0f\n", kMinMinutes,
                     kMaxMinutes);
        return false;
      }
      options->minutes = v;
    } else if (std::strcmp(arg, "--rate") == 0 && hasValue && ParseNumber(argv[++i], &v)) {
      if (v < 4000 || v > 192000 || v != std::floor(v)) return false;
      options->rate = static_cast<uint32_t>(v);
    } else if (std::strcmp(arg, "--channels") == 0 && hasValue && ParseNumber(argv[++i], &v)) {
      if (v < 1 || v > 8 || v != std::floor(v)) return false;
      options->channels = static_cast<uint32_t>(v);
    } else if (std::strcmp(arg, "--bits") == 0 && hasValue && ParseNumber(argv[++i], &v)) {
      if (v != 8 && v != 16) return false;
      options->bits = static_cast<uint32_t>(v);
    } else if (std::strcmp(arg, "--seed") == 0 && hasValue && ParseNumber(argv[++i], &v)) {
      if (v < 0 || v > 4294967295.0 || v != std::floor(v)) return false;
      options->seed = static_cast<uint32_t>(v);
    } else if (arg[0] != '-' && options->out == nullptr) {
      options->out = arg;
    } else {
      return false;
    }
  }
  return options->out != nullptr;
}

// The layout: lead-in, then programme and breaks in turn, ending with programme and a tail.
std::vector<Piece> PlanBroadcast(double totalSeconds, Random* random, int* breakCount) {
  int breaks = static_cast<int>(totalSeconds / 60.0 / kBreakEveryMinutes + 0.5);
  if (breaks < 1) breaks = 1;
  // Spots of each break: 15 s mostly, some 30 s.
  std::vector<std::vector<double>> spots;
  double breakSeconds = 0;
  for (;;) {
    spots.assign(static_cast<size_t>(breaks), {});
    breakSeconds = 0;
    for (auto& spotList : spots) {
      int count = 3 + static_cast<int>((random->Next() >> 16) % 4);  // 3..6 spots
      for (int k = 0; k < count; ++k) {
        double length = random->Uniform() < 0.3 ? 30.0 : 15.0;
        spotList.push_back(length);
        breakSeconds += length;
      }
    }
    double programme = totalSeconds - kLeadInSeconds - kTailSeconds - breakSeconds;
    if (programme >= kMinProgrammeSeconds * (breaks + 1)) break;
    if (breaks > 1) {
      --breaks;
      continue;
    }
    // A short recording: one break of two 15-second spots.
    spots.assign(1, {15.0, 15.0});
    breakSeconds = 30.0;
    break;
  }
  double programmeTotal = totalSeconds - kLeadInSeconds - kTailSeconds - breakSeconds;
  // Programme stretches of varying length that add up to programmeTotal.
  std::vector<double> weights(static_cast<size_t>(breaks + 1));
  double weightSum = 0;
  for (double& w : weights) {
    w = random->Between(0.8, 1.2);
    weightSum += w;
  }

  std::vector<Piece> pieces;
  double t = 0;
  auto add = [&](PieceKind kind, double length, int breakIndex) {
    Piece p;
    p.kind = kind;
    p.start = t;
    p.end = t + length;
    p.breakIndex = breakIndex;
    pieces.push_back(p);
    t += length;
  };
  add(kLeadIn, kLeadInSeconds, -1);
  for (int b = 0; b <= breaks; ++b) {
    add(kProgramme, programmeTotal * weights[static_cast<size_t>(b)] / weightSum, -1);
    if (b == breaks) break;
    for (double length : spots[static_cast<size_t>(b)]) add(kSpot, length, b);
  }
  add(kTail, totalSeconds - t, -1);
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    pieces[i].silenceAfter = random->Between(kSilenceMinSeconds, kSilenceMaxSeconds);
  }
  *breakCount = breaks;
  return pieces;
}

std::string Clock(double seconds) {
  long hundredths = static_cast<long>(seconds * 100.0 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%02ld", hundredths / 360000,
                hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
  return text;
}

// A tone whose sample is the real part of a rotating phasor (no sine per sample).
struct Tone {
  double re = 1, im = 0;  // current phasor
  double cr = 1, ci = 0;  // rotation per frame
  double gain = 0;        // amplitude, 0..1
};

void SetFrequency(Tone* tone, double hz, double rate) {
  double w = 2.0 * kPi * hz / rate;
  tone->cr = std::cos(w);
  tone->ci = std::sin(w);
}

// Pentatonic scale degrees in semitones above the root.
constexpr int kScale[] = {0, 2, 4, 7, 9, 12, 14, 16, 19, 21};
constexpr int kScaleSize = static_cast<int>(sizeof kScale / sizeof kScale[0]);

// The sound of one piece, frame by frame.
struct Voice {
  Tone tones[kToneCount];
  double rate = 44100;
  double root = 220;          // Hz
  double noteSeconds = 0.4;   // chord length range scale
  double nextChange = 0;      // seconds (piece-relative) of the next chord
  double level = 0.5;         // base loudness, 0..1
  double swing = 0.3;         // depth of the slow movement
  double lfoHz = 0.13;        // slow movement
  double lfoPhase = 0;
  double pauseStart = 1e9;    // next quiet pause (piece-relative seconds)
  double pauseLength = 0;
  double pauseEvery = 4;      // mean seconds between pauses
  double noise = 0.006;       // always present, so programme is never silent
};

void NewChord(Voice* v, Random* random) {
  int base = static_cast<int>(random->Next() % 5);
  for (int k = 0; k < kToneCount; ++k) {
    int degree = kScale[(base + 2 * k) % kScaleSize];
    double hz = v->root * std::pow(2.0, degree / 12.0) * (k == 0 ? 0.5 : 1.0);
    SetFrequency(&v->tones[k], hz, v->rate);
    v->tones[k].gain = k == 0 ? 0.35 : random->Between(0.15, 0.3);
  }
}

void StartVoice(Voice* v, PieceKind kind, double rate, Random* random) {
  v->rate = rate;
  for (Tone& t : v->tones) t = Tone{};
  bool spot = kind == kSpot || kind == kLeadIn;
  v->root = random->Between(spot ? 260.0 : 150.0, spot ? 420.0 : 260.0);
  v->noteSeconds = spot ? 0.25 : 0.45;
  v->level = spot ? random->Between(0.75, 0.9) : random->Between(0.5, 0.65);
  v->swing = spot ? 0.1 : 0.35;
  v->lfoHz = random->Between(0.07, 0.2);
  v->lfoPhase = random->Between(0, 2 * kPi);
  v->pauseEvery = spot ? 6.0 : 3.0;
  v->pauseStart = random->Between(0.5, 2 * v->pauseEvery);
  v->pauseLength = random->Between(0.1, 0.3);
  v->nextChange = 0;
  NewChord(v, random);
}

// Loudness of the piece at piece-relative time t (without the edge fades).
double Loudness(Voice* v, double t, Random* random) {
  if (t >= v->pauseStart + v->pauseLength) {
    v->pauseStart = t + random->Between(0.5, 2 * v->pauseEvery);
    v->pauseLength = random->Between(0.1, 0.3);
  }
  double slow = 1.0 - v->swing * 0.5 * (1.0 + std::sin(2 * kPi * v->lfoHz * t + v->lfoPhase));
  double loud = v->level * slow;
  // A pause dips to a few percent with 20 ms slopes: speech breath, a rest in the music.
  constexpr double kSlope = 0.02;
  constexpr double kPauseLevel = 0.05;
  double into = t - v->pauseStart;
  double outOf = v->pauseStart + v->pauseLength - t;
  if (into >= 0 && outOf >= 0) {
    double edge = std::fmin(into, outOf) / kSlope;
    double depth = edge >= 1 ? 1 : edge;
    loud *= 1.0 - (1.0 - kPauseLevel) * depth;
  }
  return loud;
}

bool WriteU32(FILE* f, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool WriteU16(FILE* f, uint32_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return std::fwrite(b, 1, 2, f) == 2;
}

bool WriteHeader(FILE* f, const Options& o, uint32_t dataBytes) {
  uint32_t blockAlign = o.channels * (o.bits / 8);
  return std::fwrite("RIFF", 1, 4, f) == 4 && WriteU32(f, dataBytes + 36) &&
         std::fwrite("WAVEfmt ", 1, 8, f) == 8 && WriteU32(f, 16) && WriteU16(f, 1) &&
         WriteU16(f, o.channels) && WriteU32(f, o.rate) && WriteU32(f, o.rate * blockAlign) &&
         WriteU16(f, blockAlign) && WriteU16(f, o.bits) && std::fwrite("data", 1, 4, f) == 4 &&
         WriteU32(f, dataBytes);
}

}  // namespace

// The samples on their way to the file, written a second at a time.
struct SampleSink {
  FILE* file = nullptr;
  uint32_t bits = 16;        // 8 or 16 bits per sample
  bool ok = true;            // every write so far succeeded
  size_t bufferBytes = 0;    // bytes gathered before a write
  std::vector<uint8_t> buffer;

  void Flush() {
    if (ok && !buffer.empty()) {
      ok = std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
    }
    buffer.clear();
  }
  // One sample in -1..1 of the channel (each channel a little softer than the one before).
  void Put(double value, uint32_t channel) {
    double scaled = value * (1.0 - 0.08 * channel) * 32767.0;
    long s = std::lround(scaled);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    if (bits == 8) {
      buffer.push_back(static_cast<uint8_t>((s >> 8) + 128));
    } else {
      buffer.push_back(static_cast<uint8_t>(s & 0xFF));
      buffer.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
  }
  void EndFrame() {
    if (buffer.size() >= bufferBytes) Flush();
  }
};

// One frame of the voice's tones: each turns by its step; their sum, each at its gain.
// Every 4096 frames the tones are set back on the unit circle against rounding drift.
double StepTones(Voice* voice, uint64_t frame) {
  double sum = 0;
  for (Tone& tone : voice->tones) {
    double re = tone.re * tone.cr - tone.im * tone.ci;
    double im = tone.re * tone.ci + tone.im * tone.cr;
    tone.re = re;
    tone.im = im;
    sum += tone.gain * re;
  }
  if ((frame & 4095) == 0) {
    for (Tone& tone : voice->tones) {
      double m = std::sqrt(tone.re * tone.re + tone.im * tone.im);
      tone.re /= m;
      tone.im /= m;
    }
  }
  return sum;
}

// What was made: the format, and the lead-in, each break and the tail with their times.
void PrintPlan(const Options& o, const std::vector<Piece>& pieces, double totalSeconds,
               int breakCount) {
  std::printf("%s: %s, %u Hz, %u ch, %u bit, breaks: %d\n", o.out, Clock(totalSeconds).c_str(),
              o.rate, o.channels, o.bits, breakCount);
  std::printf("lead-in 0:00:00.00 - %s\n", Clock(pieces[0].end + pieces[0].silenceAfter).c_str());
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].kind != kSpot || (i > 0 && pieces[i - 1].kind == kSpot)) continue;
    size_t last = i;
    while (last + 1 < pieces.size() && pieces[last + 1].kind == kSpot) ++last;
    const Piece& before = pieces[i - 1];
    std::printf("break %s - %s (%zu spots)\n", Clock(before.end).c_str(),
                Clock(pieces[last].end + pieces[last].silenceAfter).c_str(), last - i + 1);
  }
  const Piece& beforeTail = pieces[pieces.size() - 2];
  std::printf("tail %s - %s\n", Clock(beforeTail.end).c_str(), Clock(totalSeconds).c_str());
}

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    PrintUsage();
    return 2;
  }
  uint64_t frames = static_cast<uint64_t>(o.minutes * 60.0 * o.rate);
  uint32_t bytesPerSample = o.bits / 8;
  uint64_t dataBytes = frames * o.channels * bytesPerSample;
  if (dataBytes > kMaxDataBytes) {
    std::fprintf(stderr, "spotlift-gen: %.1f minutes in this format exceed the 4 GiB of a WAV file\n",
                 o.minutes);
    return 2;
  }
  Random random;
  random.state = o.seed * 2654435761u + 12345u;
  if (random.state == 0) random.state = 1;
  double totalSeconds = static_cast<double>(frames) / o.rate;
  int breakCount = 0;
  std::vector<Piece> pieces = PlanBroadcast(totalSeconds, &random, &breakCount);

  FILE* f = std::fopen(o.out, "wb");
  if (!f) {
    std::fprintf(stderr, "spotlift-gen: cannot create %s\n", o.out);
    return 1;
  }
  bool ok = WriteHeader(f, o, static_cast<uint32_t>(dataBytes));

  // Frame ranges of each piece's sound and of the silence after it.
  const double rate = o.rate;
  SampleSink sink;
  sink.file = f;
  sink.bits = o.bits;
  sink.ok = ok;
  sink.bufferBytes = static_cast<size_t>(o.rate) * o.channels * bytesPerSample;  // a second
  sink.buffer.reserve(sink.bufferBytes);

  uint64_t frame = 0;
  Voice voice;
  for (size_t i = 0; i < pieces.size() && sink.ok; ++i) {
    const Piece& p = pieces[i];
    double soundStart = i == 0 ? 0 : p.start + pieces[i - 1].silenceAfter;
    uint64_t soundFrom = static_cast<uint64_t>(soundStart * rate);
    uint64_t soundTo = i + 1 == pieces.size() ? frames : static_cast<uint64_t>(p.end * rate);
    uint64_t silenceTo =
        i + 1 == pieces.size() ? frames : static_cast<uint64_t>((p.end + p.silenceAfter) * rate);
    StartVoice(&voice, p.kind, rate, &random);
    double fadeOutFrames = i + 1 == pieces.size() ? 0 : kFadeOutSeconds * rate;
    double fadeInFrames = i == 0 ? 0 : kFadeInSeconds * rate;
    double loud = 0;
    for (; frame < soundTo && sink.ok; ++frame) {
      double t = static_cast<double>(frame - soundFrom) / rate;
      if (t >= voice.nextChange) {
        NewChord(&voice, &random);
        voice.nextChange = t + voice.noteSeconds * random.Between(0.6, 1.6);
      }
      // Loudness changes slowly: computed every 32 frames.
      if ((frame - soundFrom) % 32 == 0) loud = Loudness(&voice, t, &random);
      double gain = loud;
      double fromStart = static_cast<double>(frame - soundFrom);
      double toEnd = static_cast<double>(soundTo - frame);
      if (fadeInFrames > 0 && fromStart < fadeInFrames) gain *= fromStart / fadeInFrames;
      if (fadeOutFrames > 0 && toEnd < fadeOutFrames) {
        double x = toEnd / fadeOutFrames;
        gain *= x * x;
      }
      double sum = StepTones(&voice, frame);
      for (uint32_t c = 0; c < o.channels; ++c) {
        double n = (random.Uniform() - 0.5) * 2.0 * voice.noise;
        sink.Put(sum * gain * 0.75 + n, c);
      }
      sink.EndFrame();
    }
    for (; frame < silenceTo && sink.ok; ++frame) {
      for (uint32_t c = 0; c < o.channels; ++c) sink.Put(0, c);
      sink.EndFrame();
    }
  }
  sink.Flush();
  ok = sink.ok;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "spotlift-gen: writing %s failed\n", o.out);
    std::remove(o.out);
    return 1;
  }

  PrintPlan(o, pieces, totalSeconds, breakCount);
  return 0;
}
