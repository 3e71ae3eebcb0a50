// Frame features: Hann-windowed 512-point real FFTs (FFTW, single precision) of the decimated
// mono mix, run in parts on several threads, then the fingerprints in one pass.
#include "detect/precise_features.h"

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

struct BandTable {
  uint32_t first[kBandCount];  // first bin of band b
  uint32_t last[kBandCount];   // one past its last bin
  float logWidth[kBandCount];  // natural log of band b's bin count
  uint32_t low = 0, high = 0;  // bins of the whole band range
  float window[kFrameSize];    // Hann window
};

void MakeBandTable(double rate, BandTable* t) {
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
  const BandTable* bands = nullptr;
  fftwf_plan plan = nullptr;
  uint32_t parts = 0;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> failed{false};
};

// Frame n: its band energies into linear and levels into db; with store, its band levels,
// level and flatness into the features.
void AnalyseFrame(const FrameJob& job, uint32_t n, float* in, fftwf_complex* out, float* power,
                  float* linear, float* db, bool store) {
  const MonoSamples& mono = job.signal->mono;
  const BandTable& t = *job.bands;
  uint64_t start = uint64_t{n} * kFrameHop;
  for (uint32_t i = 0; i < kFrameSize; ++i) {
    uint64_t s = start + i;
    float v = s < mono.size() ? mono[s] * (1.0f / 32768.0f) : 0.0f;
    in[i] = v * t.window[i];
  }
  fftwf_execute_dft_r2c(job.plan, in, out);
  // Power per bin, scaled so a full-scale sine in one bin reads about 0 dB.
  constexpr float kScale = 4.0f / (kFrameSize * kFrameSize * 0.25f);
  for (uint32_t k = t.low; k < t.high; ++k) power[k] = (out[k][0] * out[k][0] + out[k][1] * out[k][1]) * kScale;
  FrameFeatures& f = *job.frames;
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
  std::copy(db, db + kBandCount, &f.bandDb[uint64_t{n} * kBandCount]);
  f.levelDb[n] = static_cast<float>(10.0 * std::log10(total + kEnergyFloor));
  f.flatness[n] = static_cast<float>(std::exp(logSum / kBandCount) / (densitySum / kBandCount));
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
  float* in = fftwf_alloc_real(kFrameSize);
  fftwf_complex* out = fftwf_alloc_complex(kBins);
  float power[kBins] = {};
  if (!in || !out) {
    job->failed = true;
  } else {
    float linear[2][kBandCount] = {}, db[2][kBandCount] = {};
    for (uint32_t part = job->next++; part < job->parts; part = job->next++) {
      uint32_t first = part * kFramesPerPart;
      uint32_t last = std::min(job->frames->count, first + kFramesPerPart);
      // The frame before the part once more (not stored: its own part does that), for the
      // first frame's print and flux.
      if (first > 0) AnalyseFrame(*job, first - 1, in, out, power, linear[(first - 1) & 1], db[(first - 1) & 1], false);
      for (uint32_t n = first; n < last; ++n) {
        AnalyseFrame(*job, n, in, out, power, linear[n & 1], db[n & 1], true);
        if (n > 0) FluxAndPrint(job->frames, n, linear[(n - 1) & 1], linear[n & 1], db[(n - 1) & 1], db[n & 1]);
      }
    }
  }
  if (in) fftwf_free(in);
  if (out) fftwf_free(out);
  return nullptr;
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
  frames->framesPerSecond = signal.exactDecimatedRate / kFrameHop;
  if (signal.mono.size() < kFrameSize) return true;
  uint32_t count = static_cast<uint32_t>((signal.mono.size() - kFrameSize) / kFrameHop + 1);
  frames->count = count;
  frames->bandDb.assign(uint64_t{count} * kBandCount, 0.0f);
  frames->levelDb.assign(count, 0.0f);
  frames->flatness.assign(count, 0.0f);
  frames->flux.assign(count, 0.0f);
  frames->print.assign(count, 0);
  frames->weakBit.assign(count, 0);

  BandTable bands;
  MakeBandTable(signal.exactDecimatedRate, &bands);
  FrameJob job;
  job.signal = &signal;
  job.frames = frames;
  job.bands = &bands;
  job.parts = (count + kFramesPerPart - 1) / kFramesPerPart;
  {
    std::lock_guard<std::mutex> hold(gPlannerLock);
    float* in = fftwf_alloc_real(kFrameSize);
    fftwf_complex* out = fftwf_alloc_complex(kBins);
    if (in && out) job.plan = fftwf_plan_dft_r2c_1d(kFrameSize, in, out, FFTW_ESTIMATE);
    if (in) fftwf_free(in);
    if (out) fftwf_free(out);
  }
  if (!job.plan) return false;

  // A thread the system refuses leaves its share to the others: fewer workers, never a stop.
  ThreadHandle workers[kMaxThreads];
  uint32_t started = 0;
  uint32_t wanted = std::clamp<uint32_t>(threads, 1, kMaxThreads);
  wanted = std::min(wanted, job.parts);
  while (started + 1 < wanted && system.StartThread(FrameWorker, &job, &workers[started])) ++started;
  FrameWorker(&job);
  for (uint32_t i = 0; i < started; ++i) system.JoinThread(workers[i]);
  {
    std::lock_guard<std::mutex> hold(gPlannerLock);
    fftwf_destroy_plan(job.plan);
  }
  return !job.failed;
}

}  // namespace spl
