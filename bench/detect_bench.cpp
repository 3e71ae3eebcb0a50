// Speed of the analysis on a one-hour envelope (720,000 steps): the whole pipeline, and the
// scene-change scans alone; and of the detection and the segment list on plans of many marks.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "detect/analysis.h"
#include "output/segments.h"

namespace spl {
namespace {

constexpr uint32_t kHourSteps = 720000;

// Programme of varying loudness, a short silence every 15 or 30 s in the breaks and now and
// then in the programme, and some quiet passages.
VolumeEnvelope HourOfBroadcast() {
  std::mt19937 rng(7);
  VolumeEnvelope envelope;
  envelope.buffer.assign(kEnvelopeLeadEntries + kHourSteps + kEnvelopeTrailEntries, 0);
  envelope.length = kHourSteps;
  envelope.present = true;
  uint16_t* e = envelope.entries();
  for (uint32_t k = 0; k < kHourSteps; ++k) e[k] = static_cast<uint16_t>(2000 + rng() % 6000);
  uint32_t at = 20000;
  while (at + 1000 < kHourSteps) {
    const uint32_t silence = 150 + rng() % 200;
    for (uint32_t k = at; k < at + silence; ++k) e[k] = static_cast<uint16_t>(rng() % 40);
    at += (rng() % 4 == 0) ? 3000 + rng() % 40000 : ((rng() % 2) ? 3000 : 6000);
  }
  for (uint32_t k = 100000; k < 130000; ++k) e[k] = static_cast<uint16_t>(rng() % 900);
  envelope.peak = 8000;
  return envelope;
}

WaveFormat StereoCd() {
  WaveFormat format;
  format.channels = 2;
  format.bitsPerSample = 16;
  format.sampleRate = 44100;
  return format;
}

void BM_RunAnalysisOneHour(benchmark::State& state) {
  const VolumeEnvelope source = HourOfBroadcast();
  const uint32_t dataSize = 3600u * 44100u * 4u;
  VolumeEnvelope envelope = source;
  AnalysisState analysis;
  CutList cuts;
  for (auto _ : state) {
    envelope.buffer = source.buffer;
    ResetAnalysis(&analysis);
    cuts = CutList{};
    cuts.position.back() = 1;
    RunAnalysis(&envelope, StereoCd(), dataSize, kModeTvRadio, &analysis, &cuts, nullptr);
    benchmark::DoNotOptimize(cuts.position[1]);
  }
  state.counters["marks"] = analysis.sceneChangesFound;
  state.counters["level"] = analysis.silenceLevel;
}
BENCHMARK(BM_RunAnalysisOneHour)->Unit(benchmark::kMillisecond);

void BM_ScanSceneChangesOneHour(benchmark::State& state) {
  VolumeEnvelope envelope = HourOfBroadcast();
  AnalysisState analysis;
  NormalizeEnvelope(&envelope, &analysis);
  ChooseSilenceLevel(envelope.length, &analysis);
  CutList cuts;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScanSceneChanges(envelope, analysis.silenceLevel, &cuts));
  }
}
BENCHMARK(BM_ScanSceneChangesOneHour)->Unit(benchmark::kMillisecond);

// Scene changes every 15 s with one every 5 minutes left out: breaks of many spots, the
// plan of a long recording full of marks.
CutList ManyMarks(int marks) {
  CutList cuts;
  GrowMarkSlots(&cuts, marks);
  uint32_t at = 3000;
  for (int s = 1; s <= marks; ++s) {
    cuts.position[s] = at;
    at += (s % 20 == 0) ? 6000 : 3000;
  }
  cuts.position.back() = 1;
  return cuts;
}

void BM_DetectCommercialsManyMarks(benchmark::State& state) {
  const CutList source = ManyMarks(static_cast<int>(state.range(0)));
  CutList cuts;
  for (auto _ : state) {
    cuts = source;
    DetectCommercials(&cuts, kModeTvRadio, 0xFFFFFF00u, nullptr);
    benchmark::DoNotOptimize(cuts.position[1]);
  }
}
BENCHMARK(BM_DetectCommercialsManyMarks)->Arg(250)->Arg(5000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void BM_BuildSegmentListManyMarks(benchmark::State& state) {
  CutList cuts = ManyMarks(static_cast<int>(state.range(0)));
  cuts.position.back() = 0xFFFFFF00u;
  SegmentList list;
  for (auto _ : state) {
    BuildSegmentList(cuts, &list);
    benchmark::DoNotOptimize(list.count);
  }
}
BENCHMARK(BM_BuildSegmentListManyMarks)->Arg(250)->Arg(5000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spl

BENCHMARK_MAIN();
