// Frame features: Hann-windowed 512-point real FFTs (FFTW, single precision) of the decimated
// mono mix, run in parts on several threads, then the fingerprints in one pass.
#include "detect/precise_features.h"

#include "detect/precise.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace spl {

namespace {

constexpr uint32_t kBins = kFrameSize / 2 + 1;
constexpr uint32_t kMaxThreads = 8;
constexpr uint32_t kFramesPerPart = 4096;
constexpr double kEnergyFloor = 1e-12;  // below any 16-bit signal's band energy

// FFTW's planner is not thread-safe; plans are made under this lock, executed anywhere.
std::mutex gPlannerLock;

void MakeBandTable(double rate, FrameBandTable* t) {
  const double binHz = rate / kFrameSize;
  for (int b = 0; b < kBandCount; ++b) {
    double lo = kBandLowHz * std::pow(kBandHighHz / kBandLowHz, static_cast<double>(b) / kBandCount);
    double hi = kBandLowHz * std::pow(kBandHighHz / kBandLowHz, static_cast<double>(b + 1) / kBandCount);
    uint32_t first = static_cast<uint32_t>(std::ceil(lo / binHz));
    uint32_t last = static_cast<uint32_t>(std::ceil(hi / binHz));
    first = std::min(first, kBins - 1);
    last = std::clamp(last, first + 1, kBins);
    t->first[b] = first;
    t->last[b] = last;
    t->logWidth[b] = static_cast<float>(std::log(static_cast<double>(last - first)));
  }
  t->low = t->first[0];
  t->high = t->last[kBandCount - 1];
  for (uint32_t i = 0; i < kFrameSize; ++i) {
    t->window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFrameSize));
  }
}

struct FrameJob {
  const FeatureSignal* signal = nullptr;
  FrameFeatures* frames = nullptr;
  const FrameBandTable* bands = nullptr;
  fftwf_plan plan = nullptr;
  uint32_t parts = 0;
  std::atomic<uint32_t> next{0};
};

// Decimated samples first .. first + count - 1 at samples; any other reads as 0.
struct FrameSamples {
  const int16_t* samples = nullptr;
  uint64_t first = 0;
  uint64_t count = 0;
};

// The FFT's buffers of one thread, aligned as FFTW's own.
struct FrameBuffers {
  alignas(64) float in[kFrameSize];
  alignas(64) fftwf_complex out[kBins];
  float power[kBins];
};

// Frame n (starting at or after src.first): its band energies into linear and levels into
// db; with store, its band levels, level and flatness into *store.
void AnalyseFrame(const FrameBandTable& t, fftwf_plan plan, const FrameSamples& src, uint32_t n,
                  FrameBuffers* buf, float* linear, float* db, FrameFeatures* store) {
  const uint64_t start = uint64_t{n} * kFrameHop - src.first;
  float* in = buf->in;
  if (start + kFrameSize <= src.count) {
    const int16_t* x = src.samples + start;
    for (uint32_t i = 0; i < kFrameSize; ++i) in[i] = (x[i] * (1.0f / 32768.0f)) * t.window[i];
  } else {
    for (uint32_t i = 0; i < kFrameSize; ++i) {
      uint64_t s = start + i;
      float v = s < src.count ? src.samples[s] * (1.0f / 32768.0f) : 0.0f;
      in[i] = v * t.window[i];
    }
  }
  fftwf_execute_dft_r2c(plan, in, buf->out);
  // Power per bin, scaled so a full-scale sine in one bin reads about 0 dB.
  constexpr float kScale = 4.0f / (kFrameSize * kFrameSize * 0.25f);
  const fftwf_complex* out = buf->out;
  float* power = buf->power;
  for (uint32_t k = t.low; k < t.high; ++k) power[k] = (out[k][0] * out[k][0] + out[k][1] * out[k][1]) * kScale;
  double total = 0.0, logSum = 0.0, densitySum = 0.0;
  for (int b = 0; b < kBandCount; ++b) {
    float e = 0.0f;
    for (uint32_t k = t.first[b]; k < t.last[b]; ++k) e += power[k];
    total += e;
    linear[b] = e;
    float level = std::log10(e + static_cast<float>(kEnergyFloor));
    db[b] = 10.0f * level;
    // Flatness over the bands: geometric over arithmetic mean of the energy per bin.
    double density = (e + kEnergyFloor) / (t.last[b] - t.first[b]);
    logSum += level * M_LN10 - t.logWidth[b];
    densitySum += density;
  }
  if (!store) return;
  std::copy(db, db + kBandCount, &store->bandDb[uint64_t{n} * kBandCount]);
  store->levelDb[n] = static_cast<float>(10.0 * std::log10(total + kEnergyFloor));
  store->flatness[n] = static_cast<float>(std::exp(logSum / kBandCount) / (densitySum / kBandCount));
}

// Flux and print of frame n from the band levels and energies of frames n - 1 and n.
void FluxAndPrint(FrameFeatures* f, uint32_t n, const float* previous, const float* current,
                  const float* before, const float* db) {
  float rise = 0.0f;
  for (int b = 0; b < kBandCount; ++b) rise += std::max(0.0f, db[b] - before[b]);
  f->flux[n] = rise / kBandCount;
  f->print[n] = FramePrint(previous, current, &f->weakBit[n]);
}

void* FrameWorker(void* arg) {
  auto* job = static_cast<FrameJob*>(arg);
  const MonoSamples& mono = job->signal->mono;
  const FrameSamples all{mono.data(), 0, mono.size()};
  const FrameBandTable& t = *job->bands;
  FrameBuffers buf;
  float linear[2][kBandCount] = {}, db[2][kBandCount] = {};
  for (uint32_t part = job->next++; part < job->parts; part = job->next++) {
    uint32_t first = part * kFramesPerPart;
    uint32_t last = std::min(job->frames->count, first + kFramesPerPart);
    // The frame before the part once more (not stored: its own part does that), for the
    // first frame's print and flux.
    if (first > 0) AnalyseFrame(t, job->plan, all, first - 1, &buf, linear[(first - 1) & 1], db[(first - 1) & 1], nullptr);
    for (uint32_t n = first; n < last; ++n) {
      AnalyseFrame(t, job->plan, all, n, &buf, linear[n & 1], db[n & 1], job->frames);
      if (n > 0) FluxAndPrint(job->frames, n, linear[(n - 1) & 1], linear[n & 1], db[(n - 1) & 1], db[n & 1]);
    }
  }
  return nullptr;
}

// Sizes the frames for a signal of samples decimated samples; false when it holds no frame.
bool SizeFrames(const FeatureSignal& signal, uint64_t samples, FrameFeatures* frames) {
  *frames = FrameFeatures{};
  frames->framesPerSecond = signal.exactDecimatedRate / kFrameHop;
  if (samples < kFrameSize) return false;
  uint32_t count = static_cast<uint32_t>((samples - kFrameSize) / kFrameHop + 1);
  frames->count = count;
  frames->bandDb.assign(uint64_t{count} * kBandCount, 0.0f);
  frames->levelDb.assign(count, 0.0f);
  frames->flatness.assign(count, 0.0f);
  frames->flux.assign(count, 0.0f);
  frames->print.assign(count, 0);
  frames->weakBit.assign(count, 0);
  return true;
}

// A plan of the 512-point real FFT, made under the planner's lock; null when it cannot be had.
fftwf_plan MakeFramePlan() {
  std::lock_guard<std::mutex> hold(gPlannerLock);
  fftwf_plan plan = nullptr;
  float* in = fftwf_alloc_real(kFrameSize);
  fftwf_complex* out = fftwf_alloc_complex(kBins);
  if (in && out) plan = fftwf_plan_dft_r2c_1d(kFrameSize, in, out, FFTW_ESTIMATE);
  if (in) fftwf_free(in);
  if (out) fftwf_free(out);
  return plan;
}

void DestroyFramePlan(fftwf_plan plan) {
  std::lock_guard<std::mutex> hold(gPlannerLock);
  fftwf_destroy_plan(plan);
}

}  // namespace

uint16_t FramePrint(const float* previousBands, const float* bands, uint8_t* weakBit) {
  uint16_t print = 0;
  float weakest = 0.0f;
  uint8_t weak = 0;
  for (int m = 0; m < kBandCount - 1; ++m) {
    float change = (bands[m] - bands[m + 1]) - (previousBands[m] - previousBands[m + 1]);
    if (change > 0.0f) print = static_cast<uint16_t>(print | (1u << m));
    if (m == 0 || std::fabs(change) < weakest) {
      weakest = std::fabs(change);
      weak = static_cast<uint8_t>(m);
    }
  }
  if (weakBit) *weakBit = weak;
  return print;
}

bool ComputeFrameFeatures(const FeatureSignal& signal, uint32_t threads, SystemServices& system,
                          FrameFeatures* frames) {
  *frames = FrameFeatures{};
  if (signal.exactDecimatedRate <= 0.0) return false;
  if (!SizeFrames(signal, signal.mono.size(), frames)) return true;
  FrameBandTable bands;
  MakeBandTable(signal.exactDecimatedRate, &bands);
  FrameJob job;
  job.signal = &signal;
  job.frames = frames;
  job.bands = &bands;
  job.parts = (frames->count + kFramesPerPart - 1) / kFramesPerPart;
  job.plan = MakeFramePlan();
  if (!job.plan) return false;

  // A thread the system refuses leaves its share to the others: fewer workers, never a stop.
  ThreadHandle workers[kMaxThreads];
  uint32_t started = 0;
  uint32_t wanted = std::clamp<uint32_t>(threads, 1, kMaxThreads);
  wanted = std::min(wanted, job.parts);
  while (started + 1 < wanted && system.StartThread(FrameWorker, &job, &workers[started])) ++started;
  FrameWorker(&job);
  for (uint32_t i = 0; i < started; ++i) system.JoinThread(workers[i]);
  DestroyFramePlan(job.plan);
  return true;
}

bool PrepareFramePass(FeaturePass* features, FrameFeatures* frames, FramePass* pass) {
  *frames = FrameFeatures{};
  pass->features = features;
  pass->frames = frames;
  pass->plan = nullptr;
  const FeatureSignal* signal = features->signal;
  if (!signal || signal->exactDecimatedRate <= 0.0) return false;
  SizeFrames(*signal, signal->monoLength, frames);
  MakeBandTable(signal->exactDecimatedRate, &pass->bands);
  pass->measured.assign(frames->count, 0);
  pass->linked.assign(frames->count, 0);
  if (frames->count > 0) pass->linked[0] = 1;  // the first frame has no flux or print
  // Steps no block measures keep a power of 0.
  frames->stepLevelDb.assign(signal->stepPower.size(), StepLevelsDb(std::vector<float>(1, 0.0f))[0]);
  fftwf_plan plan = MakeFramePlan();
  pass->plan = plan;
  return plan != nullptr;
}

BlockConsumer FrameConsumer(FramePass* pass) {
  BlockConsumer consumer;
  consumer.consume = ConsumeFrameBlock;
  consumer.context = pass;
  consumer.reachBytes = FeatureReachBytes(*pass->features, kFrameSize);
  return consumer;
}

void ConsumeFrameBlock(void* context, const uint8_t* bytes, uint64_t dataStart, uint64_t ownedBytes,
                       uint64_t availableBytes) {
  FramePass& pass = *static_cast<FramePass*>(context);
  BlockSamples got;
  if (!ConsumeFeatureBlockTail(*pass.features, bytes, dataStart, ownedBytes, availableBytes, kFrameSize, &got)) {
    return;
  }
  FrameFeatures& f = *pass.frames;
  // The levels of the block's steps.
  const std::vector<float>& power = pass.features->signal->stepPower;
  if (got.endStep > got.firstStep && got.endStep <= f.stepLevelDb.size()) {
    std::vector<float> levels = StepLevelsDb(std::vector<float>(power.begin() + static_cast<std::ptrdiff_t>(got.firstStep),
                                                                power.begin() + static_cast<std::ptrdiff_t>(got.endStep)));
    std::copy(levels.begin(), levels.end(), f.stepLevelDb.begin() + static_cast<std::ptrdiff_t>(got.firstStep));
  }
  const FrameSamples src{got.samples, got.first, got.exact};
  // The frames that start among the block's own samples, as far as its samples reach; the
  // first one's flux and print wait for the frame before it, in the block before.
  uint64_t first = (got.first + kFrameHop - 1) / kFrameHop;
  uint64_t end = std::min<uint64_t>(f.count, (got.first + got.owned + kFrameHop - 1) / kFrameHop);
  FrameBuffers buf;
  float linear[2][kBandCount] = {}, db[2][kBandCount] = {};
  const fftwf_plan plan = static_cast<fftwf_plan>(pass.plan);
  FrameEdge edge[2];
  uint64_t n = first;
  for (; n < end; ++n) {
    if (n * kFrameHop + kFrameSize > got.first + got.exact) break;
    uint32_t frame = static_cast<uint32_t>(n);
    AnalyseFrame(pass.bands, plan, src, frame, &buf, linear[n & 1], db[n & 1], &f);
    pass.measured[n] = 1;
    if (n > first) {
      FluxAndPrint(&f, frame, linear[(n - 1) & 1], linear[n & 1], db[(n - 1) & 1], db[n & 1]);
      pass.linked[n] = 1;
    } else {
      edge[0].frame = frame;
      std::copy(linear[n & 1], linear[n & 1] + kBandCount, edge[0].linear);
    }
  }
  if (n == first) return;
  edge[1].frame = static_cast<uint32_t>(n - 1);
  std::copy(linear[(n - 1) & 1], linear[(n - 1) & 1] + kBandCount, edge[1].linear);
  std::lock_guard<std::mutex> hold(pass.edgeLock);
  pass.edges.insert(pass.edges.end(), edge, edge + 2);
}

void FinishFramePass(FramePass* pass) {
  FrameFeatures& f = *pass->frames;
  const fftwf_plan plan = static_cast<fftwf_plan>(pass->plan);
  if (!plan) return;
  // Frames no block measured lie past the data handed over: silence.
  const FrameSamples silence{nullptr, 0, 0};
  FrameBuffers buf;
  float linear[kBandCount] = {}, db[kBandCount] = {};
  for (uint32_t n = 0; n < f.count; ++n) {
    if (pass->measured[n]) continue;
    AnalyseFrame(pass->bands, plan, silence, n, &buf, linear, db, &f);
  }
  std::vector<FrameEdge>& edges = pass->edges;
  std::sort(edges.begin(), edges.end(), [](const FrameEdge& a, const FrameEdge& b) { return a.frame < b.frame; });
  // The linear band energies of frame n: an edge frame's as its block kept them, any other's
  // (a frame of silence) measured again.
  auto linearOf = [&](uint32_t n, float* out) {
    auto at = std::lower_bound(edges.begin(), edges.end(), n,
                               [](const FrameEdge& e, uint32_t frame) { return e.frame < frame; });
    if (at != edges.end() && at->frame == n && pass->measured[n]) {
      std::copy(at->linear, at->linear + kBandCount, out);
      return;
    }
    float unusedDb[kBandCount];
    AnalyseFrame(pass->bands, plan, silence, n, &buf, out, unusedDb, nullptr);
  };
  float previous[kBandCount], current[kBandCount];
  for (uint32_t n = 1; n < f.count; ++n) {
    if (pass->linked[n]) continue;
    linearOf(n - 1, previous);
    linearOf(n, current);
    FluxAndPrint(&f, n, previous, current, &f.bandDb[uint64_t{n - 1} * kBandCount],
                 &f.bandDb[uint64_t{n} * kBandCount]);
    pass->linked[n] = 1;
  }
  ReleaseFramePass(pass);
}

void ReleaseFramePass(FramePass* pass) {
  if (pass->plan) DestroyFramePlan(static_cast<fftwf_plan>(pass->plan));
  pass->plan = nullptr;
}

}  // namespace spl
