// Decoding a MediaRecording. The envelope: the packets are split into one stretch per
// worker; each worker decodes from a little before its stretch (so the codec's priming and
// bit reservoir are right), measures the windows that start in its stretch, and checks the
// samples where the next stretch begins against the next worker's; a join that differs
// makes the whole decode run again on one thread. PCM: a reader that seeks to a packet.
#include "source/media_decode.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "source/loader.h"
#include "source/media_library.h"
#include "source/volume_kernels.h"
#include "source/wave_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace spl {

namespace {

constexpr uint32_t kMaxDecodeWorkers = 16;       // beyond this the demuxing, not decoding, limits
constexpr size_t kLeastStretchPackets = 256;     // shorter stretches are not worth a thread
constexpr size_t kPrimingPackets = 24;           // least packets decoded before a stretch and thrown away
constexpr uint32_t kPrimingSeconds = 3;          // ... and least sound of them for Opus
constexpr uint32_t kStretchSeconds = 30;         // least sound of a stretch
constexpr uint64_t kMaxStretches = 64;           // a long recording has this many stretches
constexpr int64_t kJoinCheckFrames = 8192;       // samples compared where two stretches meet
constexpr size_t kCompactFrames = 1 << 16;       // consumed samples dropped from a buffer at once

// ---- one decoder ---------------------------------------------------------------------------

AVCodecContext* OpenDecoder(const MediaRecording& rec) {
  const AVCodec* decoder = Av().avcodec_find_decoder(rec.codecParameters->codec_id);
  if (!decoder) return nullptr;
  AVCodecContext* codec = Av().avcodec_alloc_context3(decoder);
  if (!codec) return nullptr;
  if (Av().avcodec_parameters_to_context(codec, rec.codecParameters) < 0) {
    Av().avcodec_free_context(&codec);
    return nullptr;
  }
  codec->thread_count = 1;  // the stretches are the parallelism; one thread keeps frames in order
  codec->pkt_timebase = AVRational{rec.timeBaseNum, rec.timeBaseDen};
  if (Av().avcodec_open2(codec, decoder, nullptr) < 0) Av().avcodec_free_context(&codec);
  return codec;
}

// The first channel of a decoded frame as 16-bit samples, converted as the resampling library
// converts each sample format.
void FirstChannel16(const AVFrame* frame, int16_t* out) {
  const int n = frame->nb_samples;
  const int channels = frame->ch_layout.nb_channels;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int stride = Av().av_sample_fmt_is_planar(format) ? 1 : channels;
  const uint8_t* base = frame->extended_data[0];
  switch (Av().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>((base[i * stride] - 0x80) * 256);
      break;
    case AV_SAMPLE_FMT_S16: {
      const auto* s = reinterpret_cast<const int16_t*>(base);
      for (int i = 0; i < n; ++i) out[i] = s[i * stride];
      break;
    }
    case AV_SAMPLE_FMT_S32: {
      const auto* s = reinterpret_cast<const int32_t*>(base);
      for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(s[i * stride] >> 16);
      break;
    }
    case AV_SAMPLE_FMT_S64: {
      const auto* s = reinterpret_cast<const int64_t*>(base);
      for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(s[i * stride] >> 48);
      break;
    }
    case AV_SAMPLE_FMT_FLT: {
      const auto* s = reinterpret_cast<const float*>(base);
      for (int i = 0; i < n; ++i) {
        float v = s[i * stride] * 32768.0f;
        out[i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : lrintf(v));
      }
      break;
    }
    case AV_SAMPLE_FMT_DBL: {
      const auto* s = reinterpret_cast<const double*>(base);
      for (int i = 0; i < n; ++i) {
        double v = s[i * stride] * 32768.0;
        out[i] = static_cast<int16_t>(v >= 32767.0 ? 32767 : v <= -32768.0 ? -32768 : lrint(v));
      }
      break;
    }
    default:
      std::memset(out, 0, sizeof(int16_t) * static_cast<size_t>(n));
      break;
  }
}

// A decoded frame the measurement can take: sane size, the recording's rate.
bool UsableFrame(const MediaRecording& rec, const AVFrame* frame) {
  return frame->nb_samples > 0 && static_cast<uint32_t>(frame->nb_samples) <= kMaxFrameSamples &&
         frame->ch_layout.nb_channels > 0 && frame->sample_rate == static_cast<int>(rec.sampleRate);
}

// Decodes one packet (null: the end), handing each usable frame to take(frame). Returns
// false when the decoder refused the packet or one of its frames.
template <typename Take>
bool DecodePacket(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet,
                  const MediaRecording& rec, Take take) {
  bool ok = true;
  int rc = Av().avcodec_send_packet(codec, packet);
  if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) ok = false;
  for (;;) {
    rc = Av().avcodec_receive_frame(codec, frame);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) {
      ok = false;
      break;
    }
    if (UsableFrame(rec, frame)) {
      take(frame);
    } else {
      ok = false;
    }
    Av().av_frame_unref(frame);
  }
  return ok;
}

// ---- the kernels' view of the first channel ------------------------------------------------

// Measured as a 16-bit PCM source of the recording's channels, on a buffer holding only the
// first channel: two bytes a frame, window starts on a frame (two frames for mono, as the
// kernels' own alignment gives a mono source).
struct Measure {
  KernelParams params;  // stride, window, step and alignment in bytes of the mono buffer
  uint64_t reachFrames = 0;
};

Measure MakeMeasure(const MediaRecording& rec, int32_t sampleCountChoice) {
  Measure m;
  uint64_t bytesPerSecond = uint64_t{rec.sampleRate} * 2;
  m.params.stepWhole = static_cast<uint32_t>(bytesPerSecond / kStepsPerSecond);
  m.params.stepFraction = static_cast<uint32_t>(((bytesPerSecond % kStepsPerSecond) << 32) / kStepsPerSecond);
  m.params.stride = 2;
  m.params.window = 2 * FramesPerValue(sampleCountChoice);
  m.params.alignment = rec.channels == 1 ? 4 : 2;
  m.reachFrames = (KernelReach(m.params, 2) + 1) / 2;
  return m;
}

unsigned __int128 StepOf(const Measure& m) {
  return (static_cast<unsigned __int128>(m.params.stepWhole) << 32) | m.params.stepFraction;
}

// Timeline frame at which entry k's window starts.
uint64_t WindowStartFrame(const Measure& m, uint64_t k) {
  return KernelWindowStart(m.params, k, 2) / 2;
}

// The first entry whose window starts at or after frame.
uint64_t FirstEntryAtOrAfter(const Measure& m, uint64_t frame) {
  uint64_t alignment = m.params.alignment;
  unsigned __int128 bytes = (static_cast<unsigned __int128>(frame) * 2 + alignment - 1) / alignment * alignment;
  unsigned __int128 step = StepOf(m);
  return static_cast<uint64_t>(((bytes << 32) + step - 1) / step);
}

// ---- one worker's stretch ------------------------------------------------------------------

struct Stretch {
  size_t firstPacket = 0;    // packets [firstPacket, endPacket) are this stretch's
  size_t endPacket = 0;
  int64_t startFrame = 0;    // timeline frame of firstPacket's first sample
  int64_t nextStart = -1;    // the next stretch's startFrame; -1 for the last stretch
  uint64_t firstEntry = 0;   // entries [firstEntry, endEntry) start their windows here
  uint64_t endEntry = 0;     // for the last stretch set once its end is known
  // Results.
  std::vector<uint16_t> entries;     // entries firstEntry.. in order
  std::vector<int16_t> headSamples;  // the first kJoinCheckFrames samples of its own packets
  std::vector<int16_t> tailSamples;  // the first kJoinCheckFrames samples after them
  int64_t ownEnd = 0;                // frame after the last sample of its own packets
  uint64_t corrupt = 0;              // own packets refused by the decoder
  bool failed = false;               // the decoder could not be had (memory)
  bool tooLong = false;              // the recording runs past the longest envelope
};

struct DecodeJob {
  MediaRecording* rec = nullptr;
  Measure measure;
  size_t priming = kPrimingPackets;  // packets decoded and thrown away before a stretch
  std::vector<Stretch>* stretches = nullptr;
  std::vector<size_t> todo;          // indices of the stretches to decode
  std::atomic<size_t> next{0};
};

// A worker's sliding buffer of first-channel samples and the entries it measures from it.
struct Window {
  std::vector<int16_t> samples;
  int64_t base = 0;       // timeline frame of samples[0]
  uint64_t nextEntry = 0; // next entry to measure
};

int64_t EndOf(const Window& w) { return w.base + static_cast<int64_t>(w.samples.size()); }

// Measures every entry up to limit whose window the buffer covers (all of them when final:
// what lies past the buffer is silence), then drops the samples no later entry reads.
void MeasureCovered(const Measure& m, Window* w, Stretch* s, uint64_t limit, bool final) {
  uint64_t k = w->nextEntry;
  if (final) {
    uint64_t lastReach = limit > k ? WindowStartFrame(m, limit - 1) + m.reachFrames : 0;
    if (static_cast<int64_t>(lastReach) > EndOf(*w)) w->samples.resize(static_cast<size_t>(static_cast<int64_t>(lastReach) - w->base), 0);
  }
  uint64_t end = k;
  while (end < limit && static_cast<int64_t>(WindowStartFrame(m, end) + m.reachFrames) <= EndOf(*w)) ++end;
  if (end > k) {
    uint64_t startByte = WindowStartFrame(m, k) * 2;
    KernelParams p = m.params;
    p.buffer = reinterpret_cast<const uint8_t*>(w->samples.data()) + (startByte - static_cast<uint64_t>(w->base) * 2);
    p.output = s->entries.data() + (k - s->firstEntry);
    p.count = static_cast<uint32_t>(end - k);
    p.startPosition = static_cast<uint64_t>(static_cast<unsigned __int128>(k) * StepOf(m) -
                                            (static_cast<unsigned __int128>(startByte) << 32));
    VolumeKernel16(p);
    w->nextEntry = end;
  }
  if (w->nextEntry < limit) {
    int64_t keepFrom = static_cast<int64_t>(WindowStartFrame(m, w->nextEntry));
    if (keepFrom - w->base >= static_cast<int64_t>(kCompactFrames)) {
      w->samples.erase(w->samples.begin(), w->samples.begin() + (keepFrom - w->base));
      w->base = keepFrom;
    }
  }
}

// Puts a decoded frame at timeline frame `at` into the window and, by where it came from
// (own packets or after them), into the join checks.
void TakeFrame(const AVFrame* frame, int64_t at, bool own, Stretch* s, Window* w, std::vector<int16_t>* scratch) {
  size_t n = static_cast<size_t>(frame->nb_samples);
  scratch->resize(n);
  FirstChannel16(frame, scratch->data());
  std::vector<int16_t>& check = own ? s->headSamples : s->tailSamples;
  size_t room = static_cast<size_t>(kJoinCheckFrames) - std::min(check.size(), static_cast<size_t>(kJoinCheckFrames));
  check.insert(check.end(), scratch->begin(), scratch->begin() + static_cast<std::ptrdiff_t>(std::min(room, n)));
  size_t skip = at < w->base ? static_cast<size_t>(std::min<int64_t>(w->base - at, static_cast<int64_t>(n))) : 0;
  if (skip == n) return;
  int64_t from = at + static_cast<int64_t>(skip);
  if (from > EndOf(*w)) w->samples.resize(static_cast<size_t>(from - w->base), 0);
  w->samples.insert(w->samples.end(), scratch->begin() + static_cast<std::ptrdiff_t>(skip), scratch->end());
}

// Entries of a stretch that ends the recording at frame `end`: every window that starts
// before it, and at least up to N.
uint64_t LastStretchEntries(const MediaRecording& rec, const Measure& m, const Stretch& s, int64_t end) {
  uint64_t frames = static_cast<uint64_t>(std::max<int64_t>(end, 0));
  uint64_t length = EnvelopeLength(frames * rec.channels * 2, MediaPcmFormat(rec));
  uint64_t count = std::max(FirstEntryAtOrAfter(m, frames), length);
  return count > s.firstEntry ? count - s.firstEntry : 0;
}

void ClearResults(Stretch* s) {
  s->entries.clear();
  s->headSamples.clear();
  s->tailSamples.clear();
  s->ownEnd = s->startFrame;
  s->corrupt = 0;
  s->failed = false;
  s->tooLong = false;
}

// Decodes the stretch: priming packets thrown away, its own packets measured, then on past
// its end until the entries and the join check are covered.
void DecodeStretch(DecodeJob* job, Stretch* s) {
  MediaRecording& rec = *job->rec;
  const Measure& m = job->measure;
  ClearResults(s);
  AVCodecContext* codec = OpenDecoder(rec);
  AVFrame* frame = Av().av_frame_alloc();
  if (!codec || !frame) {
    s->failed = true;
    Av().avcodec_free_context(&codec);
    Av().av_frame_free(&frame);
    return;
  }
  bool last = s->nextStart < 0;
  uint64_t limit = last ? UINT64_MAX : s->endEntry;
  if (!last) s->entries.assign(s->endEntry - s->firstEntry, 0);
  Window w;
  w.base = static_cast<int64_t>(WindowStartFrame(m, s->firstEntry));
  w.nextEntry = s->firstEntry;
  std::vector<int16_t> scratch;
  int64_t at = s->startFrame;
  size_t j = s->firstPacket > job->priming ? s->firstPacket - job->priming : 0;
  for (;; ++j) {
    bool own = j < s->endPacket;
    if (j >= rec.packets.size()) {
      DecodePacket(codec, frame, nullptr, rec, [&](const AVFrame* f) {
        TakeFrame(f, at, own, s, &w, &scratch);
        at += f->nb_samples;
      });
      if (own) s->ownEnd = at;
      break;
    }
    const MediaPacket& packet = rec.packets[j];
    if (j >= s->firstPacket && own) rec.packetFrames[j] = at;
    int64_t before = at;
    bool ok = DecodePacket(codec, frame, packet.packet, rec, [&](const AVFrame* f) {
      if (j < s->firstPacket) return;  // priming
      TakeFrame(f, at, own, s, &w, &scratch);
      at += f->nb_samples;
    });
    if (!ok && at == before && j >= s->firstPacket) {
      at += packet.durationFrames;  // refused: silence of its length
      if (own) ++s->corrupt;
    }
    if (own) s->ownEnd = at;
    if (last) {
      uint64_t entries = LastStretchEntries(rec, m, *s, at);
      if (s->firstEntry + entries >= kMaxEnvelopeSteps) {
        s->tooLong = true;
        break;
      }
      if (s->entries.size() < entries) s->entries.resize(entries, 0);
      MeasureCovered(m, &w, s, s->firstEntry + s->entries.size(), false);
    } else {
      MeasureCovered(m, &w, s, limit, false);
      bool checked = s->tailSamples.size() >= static_cast<size_t>(kJoinCheckFrames);
      if (!own && w.nextEntry >= limit && checked) break;
    }
  }
  if (last && !s->tooLong) {
    uint64_t entries = LastStretchEntries(rec, m, *s, at);
    if (s->firstEntry + entries >= kMaxEnvelopeSteps) s->tooLong = true;
    if (!s->tooLong && s->entries.size() < entries) s->entries.resize(entries, 0);
    s->endEntry = s->firstEntry + s->entries.size();
  }
  if (!s->tooLong) MeasureCovered(m, &w, s, s->firstEntry + s->entries.size(), true);
  Av().avcodec_free_context(&codec);
  Av().av_frame_free(&frame);
}

void* DecodeWorker(void* arg) {
  auto* job = static_cast<DecodeJob*>(arg);
  for (size_t i = job->next++; i < job->todo.size(); i = job->next++) DecodeStretch(job, &(*job->stretches)[job->todo[i]]);
  return nullptr;
}

// Skip frames the container asks to drop at the start (encoder delay), from the first packet.
int64_t LeadingSkip(const MediaRecording& rec) {
  size_t size = 0;
  const uint8_t* data = Av().av_packet_get_side_data(rec.packets[0].packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
  if (!data || size < 4) return 0;
  return static_cast<int64_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24));
}

// Packets decoded before a stretch: enough for the codec to settle (its priming, bit
// reservoir and overlap): kPrimingPackets, the codec's own pre-roll, and for Opus, whose
// band energies are predicted from frame to frame and fade out of a wrong start slowly, at
// least kPrimingSeconds of sound.
size_t PrimingPackets(const MediaRecording& rec) {
  uint64_t frames = 0;
  for (const MediaPacket& p : rec.packets) frames += static_cast<uint64_t>(std::max<int64_t>(p.durationFrames, 0));
  uint64_t perPacket = rec.packets.empty() ? 0 : frames / rec.packets.size();
  if (perPacket == 0) return kPrimingPackets;
  uint64_t preroll = static_cast<uint64_t>(std::max(rec.codecParameters->seek_preroll, 0));
  if (rec.codecParameters->codec_id == AV_CODEC_ID_OPUS) preroll = std::max<uint64_t>(preroll, uint64_t{rec.sampleRate} * kPrimingSeconds);
  return static_cast<size_t>(std::max<uint64_t>(kPrimingPackets, preroll / perPacket + 1));
}

// The entries each stretch measures follow from the starts.
void AssignEntries(const Measure& m, std::vector<Stretch>* stretches) {
  for (size_t i = 0; i < stretches->size(); ++i) {
    Stretch& s = (*stretches)[i];
    s.firstEntry = FirstEntryAtOrAfter(m, static_cast<uint64_t>(s.startFrame));
    s.nextStart = i + 1 < stretches->size() ? (*stretches)[i + 1].startFrame : -1;
    if (s.nextStart >= 0) s.endEntry = std::max(s.firstEntry, FirstEntryAtOrAfter(m, static_cast<uint64_t>(s.nextStart)));
  }
}

// The stretches of a recording: fixed by the recording alone (so the result is the same on
// any number of threads), about kStretchSeconds each and at most kMaxStretches; starts
// predicted from the packets' durations; one stretch when a duration is unknown.
std::vector<Stretch> PlanStretches(const MediaRecording& rec, const Measure& m, bool oneStretch) {
  size_t count = rec.packets.size();
  uint64_t frames = 0;
  bool durations = true;
  for (const MediaPacket& p : rec.packets) {
    frames += static_cast<uint64_t>(std::max<int64_t>(p.durationFrames, 0));
    durations = durations && p.durationFrames > 0;
  }
  uint64_t byTime = frames / (uint64_t{rec.sampleRate} * kStretchSeconds) + 1;
  size_t parts = static_cast<size_t>(std::clamp<uint64_t>(std::min<uint64_t>(byTime, count / kLeastStretchPackets), 1, kMaxStretches));
  if (oneStretch || !durations) parts = 1;
  std::vector<Stretch> stretches(parts);
  int64_t skip = LeadingSkip(rec);
  int64_t sum = 0;
  size_t j = 0;
  for (size_t i = 0; i < parts; ++i) {
    size_t begin = count * i / parts;
    for (; j < begin; ++j) sum += rec.packets[j].durationFrames;
    stretches[i].firstPacket = begin;
    stretches[i].endPacket = count * (i + 1) / parts;
    stretches[i].startFrame = i == 0 ? 0 : std::max<int64_t>(0, sum - skip);
  }
  AssignEntries(m, &stretches);
  return stretches;
}

void RunStretches(DecodeJob* job, uint32_t threads) {
  job->next = 0;
  pthread_t ids[kMaxDecodeWorkers];
  uint32_t started = 0;
  size_t wanted = std::min<size_t>(threads, job->todo.size());
  while (started + 1 < wanted && pthread_create(&ids[started], nullptr, DecodeWorker, job) == 0) ++started;
  DecodeWorker(job);
  for (uint32_t i = 0; i < started; ++i) pthread_join(ids[i], nullptr);
}

void RunAll(DecodeJob* job, uint32_t threads) {
  job->todo.clear();
  for (size_t i = 0; i < job->stretches->size(); ++i) job->todo.push_back(i);
  RunStretches(job, threads);
}

// Where a prediction was wrong the starts are taken from what each stretch really decoded
// (its length does not depend on where it starts), and the stretches that measured at the
// wrong place (or up to a wrong next start) are decoded again.
void CorrectStarts(DecodeJob* job, uint32_t threads) {
  std::vector<Stretch>& st = *job->stretches;
  std::vector<int64_t> actual(st.size(), 0);
  for (size_t i = 1; i < st.size(); ++i) actual[i] = actual[i - 1] + (st[i - 1].ownEnd - st[i - 1].startFrame);
  job->todo.clear();
  for (size_t i = 0; i < st.size(); ++i) {
    bool moved = actual[i] != st[i].startFrame;
    bool nextMoved = i + 1 < st.size() && actual[i + 1] != st[i + 1].startFrame;
    if (moved || nextMoved) job->todo.push_back(i);
  }
  if (job->todo.empty()) return;
  for (size_t i = 0; i < st.size(); ++i) st[i].startFrame = actual[i];
  AssignEntries(job->measure, &st);
  RunStretches(job, threads);
}

// Both sides of every join decoded the same samples there.
bool StretchesJoin(const std::vector<Stretch>& stretches) {
  for (size_t i = 0; i + 1 < stretches.size(); ++i) {
    if (stretches[i].tailSamples != stretches[i + 1].headSamples) return false;
  }
  return true;
}

// Decoders that draw noise from a state running through the whole stream (AAC's noise
// substitution, AC-3's dither): no decoder started mid-stream draws the same noise, so their
// stretches are kept as decoded, the same on any number of threads.
bool DrawsRunningNoise(const MediaRecording& rec) {
  switch (rec.codecParameters->codec_id) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
      return true;
    default:
      return false;
  }
}

}  // namespace

WaveFormat MediaPcmFormat(const MediaRecording& rec) {
  WaveFormat f;
  f.channels = static_cast<uint16_t>(rec.channels);
  f.bitsPerSample = 16;
  f.sampleRate = rec.sampleRate;
  return f;
}

MediaStatus DecodeMediaEnvelope(MediaRecording* rec, int32_t sampleCountChoice, uint32_t workers,
                                VolumeEnvelope* envelope, bool oneStretch) {
  if (workers == 0) workers = std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, kMaxDecodeWorkers);
  workers = std::min(workers, kMaxDecodeWorkers);
  // Refused before decoding when the container's own durations already run too long.
  uint64_t predicted = 0;
  for (const MediaPacket& p : rec->packets) predicted += static_cast<uint64_t>(p.durationFrames);
  if (predicted / rec->sampleRate >= kMaxEnvelopeSteps / kStepsPerSecond) return kMediaTooLarge;
  DecodeJob job;
  job.rec = rec;
  job.measure = MakeMeasure(*rec, sampleCountChoice);
  job.priming = PrimingPackets(*rec);
  rec->packetFrames.assign(rec->packets.size() + 1, 0);
  std::vector<Stretch> stretches = PlanStretches(*rec, job.measure, oneStretch);
  job.stretches = &stretches;
  RunAll(&job, workers);
  auto failure = [&]() {
    for (const Stretch& s : stretches) {
      if (s.failed) return kMediaNoMemory;
      if (s.tooLong) return kMediaTooLarge;
    }
    return kMediaOpened;
  };
  if (failure() != kMediaOpened) return failure();
  CorrectStarts(&job, workers);
  if (failure() != kMediaOpened) return failure();
  if (stretches.size() > 1 && !StretchesJoin(stretches) && !DrawsRunningNoise(*rec)) {
    // The priming did not settle this stream's decoder: decode it in one pass.
    std::vector<Stretch> one = PlanStretches(*rec, job.measure, true);
    stretches.swap(one);
    RunAll(&job, 1);
    if (failure() != kMediaOpened) return failure();
  }
  rec->decodeStretches = static_cast<uint32_t>(stretches.size());
  const Stretch& tail = stretches.back();
  rec->frameCount = static_cast<uint64_t>(std::max<int64_t>(tail.ownEnd, 0));
  rec->packetFrames.back() = static_cast<int64_t>(rec->frameCount);
  rec->corruptPackets = 0;
  for (const Stretch& s : stretches) rec->corruptPackets += s.corrupt;
  if (rec->frameCount == 0) return kMediaEmpty;

  WaveFormat format = MediaPcmFormat(*rec);
  uint64_t dataSize = rec->frameCount * rec->channels * 2;
  if (EnvelopeLength(dataSize, format) >= kMaxEnvelopeSteps) return kMediaTooLarge;
  SourceWave shape;
  shape.format = format;
  shape.dataSize = dataSize;
  if (!PrepareEnvelope(shape, envelope)) return kMediaNoMemory;
  uint32_t length = envelope->length;
  uint16_t* e = envelope->entries();
  for (const Stretch& s : stretches) {
    for (uint64_t k = s.firstEntry; k < s.endEntry && k < length; ++k) e[k] = s.entries[k - s.firstEntry];
  }
  uint16_t peak = 1;
  for (uint32_t i = 0; i < length; ++i) peak = std::max(peak, e[i]);
  envelope->peak = peak;
  envelope->present = true;
  return kMediaOpened;
}

// ---- PCM reader ----------------------------------------------------------------------------

namespace {

// Converts a frame to interleaved 16-bit samples appended to out.
bool ConvertFrame(MediaPcmReader* r, const AVFrame* frame, std::vector<int16_t>* out) {
  const MediaRecording& rec = *r->recording;
  if (frame->ch_layout.nb_channels != static_cast<int>(rec.channels)) {
    out->resize(out->size() + static_cast<size_t>(frame->nb_samples) * rec.channels, 0);
    return true;
  }
  if (!r->convert || r->convertFormat != frame->format) {
    Av().swr_free(&r->convert);
    AVChannelLayout layout;
    Av().av_channel_layout_default(&layout, static_cast<int>(rec.channels));
    if (Av().swr_alloc_set_opts2(&r->convert, &layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        Av().swr_init(r->convert) < 0) {
      Av().swr_free(&r->convert);
      return false;
    }
    r->convertFormat = frame->format;
  }
  size_t at = out->size();
  out->resize(at + static_cast<size_t>(frame->nb_samples) * rec.channels);
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->data() + at)};
  int got = Av().swr_convert(r->convert, dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
  if (got < 0) return false;
  out->resize(at + static_cast<size_t>(got) * rec.channels);
  return true;
}

// Decodes packet j into pending; its output is made exactly the length decoding the whole
// stream gave it (silence for a refused packet).
bool DecodeInto(MediaPcmReader* r, size_t j) {
  const MediaRecording& rec = *r->recording;
  std::vector<int16_t> samples;
  bool ok = true;
  DecodePacket(r->codec, r->frame, rec.packets[j].packet, rec, [&](const AVFrame* f) {
    ok = ConvertFrame(r, f, &samples) && ok;
  });
  if (j + 1 == rec.packets.size()) {
    DecodePacket(r->codec, r->frame, nullptr, rec, [&](const AVFrame* f) { ok = ConvertFrame(r, f, &samples) && ok; });
  }
  size_t want = static_cast<size_t>(rec.packetFrames[j + 1] - rec.packetFrames[j]) * rec.channels;
  samples.resize(want, 0);
  r->pending.insert(r->pending.end(), samples.begin(), samples.end());
  return ok;
}

// Positions the decoder so that the next packet decoded is the one holding frame.
void SeekReader(MediaPcmReader* r, uint64_t frame) {
  const MediaRecording& rec = *r->recording;
  auto it = std::upper_bound(rec.packetFrames.begin(), rec.packetFrames.end() - 1, static_cast<int64_t>(frame));
  size_t j = it == rec.packetFrames.begin() ? 0 : static_cast<size_t>(it - rec.packetFrames.begin()) - 1;
  Av().avcodec_flush_buffers(r->codec);
  size_t first = j > kPrimingPackets ? j - kPrimingPackets : 0;
  for (size_t p = first; p < j; ++p) DecodePacket(r->codec, r->frame, rec.packets[p].packet, rec, [](const AVFrame*) {});
  r->nextPacket = j;
  r->pending.clear();
  r->pendingUsed = 0;
  r->pendingFrame = rec.packetFrames[j];
  r->positioned = true;
}

}  // namespace

bool OpenPcmReader(const MediaRecording& recording, MediaPcmReader* reader) {
  *reader = MediaPcmReader{};
  reader->recording = &recording;
  reader->codec = OpenDecoder(recording);
  reader->frame = Av().av_frame_alloc();
  if (!reader->codec || !reader->frame || recording.packetFrames.size() != recording.packets.size() + 1) {
    ClosePcmReader(reader);
    return false;
  }
  return true;
}

bool ReadPcmFrames(MediaPcmReader* r, uint64_t first, int16_t* out, uint64_t count) {
  const MediaRecording& rec = *r->recording;
  const size_t channels = rec.channels;
  uint64_t pendingFrames = (r->pending.size() - r->pendingUsed) / channels;
  bool inside = r->positioned && static_cast<int64_t>(first) >= r->pendingFrame &&
                static_cast<int64_t>(first) <= r->pendingFrame + static_cast<int64_t>(pendingFrames) + 4096;
  if (!inside && first < rec.frameCount) SeekReader(r, first);
  while (count > 0) {
    if (first >= rec.frameCount) {
      std::memset(out, 0, count * channels * sizeof(int16_t));
      return true;
    }
    pendingFrames = (r->pending.size() - r->pendingUsed) / channels;
    if (pendingFrames == 0) {
      if (r->nextPacket >= rec.packets.size()) {
        std::memset(out, 0, count * channels * sizeof(int16_t));
        return true;
      }
      r->pending.erase(r->pending.begin(), r->pending.begin() + static_cast<std::ptrdiff_t>(r->pendingUsed));
      r->pendingUsed = 0;
      DecodeInto(r, r->nextPacket++);
      continue;
    }
    if (static_cast<int64_t>(first) > r->pendingFrame) {  // skip ahead inside what is decoded
      uint64_t skip = std::min<uint64_t>(pendingFrames, first - static_cast<uint64_t>(r->pendingFrame));
      r->pendingUsed += skip * channels;
      r->pendingFrame += static_cast<int64_t>(skip);
      continue;
    }
    uint64_t take = std::min(count, pendingFrames);
    std::memcpy(out, r->pending.data() + r->pendingUsed, take * channels * sizeof(int16_t));
    r->pendingUsed += take * channels;
    r->pendingFrame += static_cast<int64_t>(take);
    out += take * channels;
    first += take;
    count -= take;
  }
  return true;
}

void ClosePcmReader(MediaPcmReader* reader) {
  Av().avcodec_free_context(&reader->codec);
  Av().av_frame_free(&reader->frame);
  Av().swr_free(&reader->convert);
  reader->pending.clear();
  reader->positioned = false;
}

MediaPcmFeed::MediaPcmFeed(std::shared_ptr<const MediaRecording> recording) : recording_(std::move(recording)) {
  opened_ = recording_ && OpenPcmReader(*recording_, &reader_);
}

MediaPcmFeed::~MediaPcmFeed() {
  if (opened_) ClosePcmReader(&reader_);
}

bool MediaPcmFeed::ReadFrames(uint64_t firstFrame, int16_t* out, uint64_t frameCount) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!opened_) {
    std::memset(out, 0, frameCount * (recording_ ? recording_->channels : 1) * sizeof(int16_t));
    return false;
  }
  return ReadPcmFrames(&reader_, firstFrame, out, frameCount);
}

}  // namespace spl
