// The analysis pipeline: the envelope is scaled to 0..5119 and counted, the silence level is
// taken from the counts, and the scene changes (short silences of a set shape) become marks.
#include "detect/analysis.h"

#include <cstring>

namespace spl {

namespace {

constexpr uint32_t kNormalizeNumerator = 335544319;  // 0x13FFFFFF: the peak scales to 5119
constexpr uint32_t kTopLevel = kVolumeLevels - 1;     // 5119, the loudest scaled value
constexpr double kSilenceShare = 0.042;               // share of entries that lie at or below the level
constexpr uint32_t kSilenceLevelCap = 512;            // the level is never chosen above this
constexpr uint32_t kZeroedAfterEnd = 200;             // entries N..N+199 are cleared first

constexpr int64_t kPatternAReach = 24000;  // the last 120 s use the shorter pattern A
constexpr int64_t kScanTailSteps = 101;    // the scan's last point is N - 101
constexpr int64_t kSilenceStride = 20;     // the point moves on by 20 while the silence goes on
constexpr int64_t kSkipAfterMark = 201;    // the scan resumes 201 steps after a mark
constexpr int kMaxScans = 3;               // the level is adjusted at most twice
constexpr uint16_t kLevelAdjust = 2;       // level change between scans
constexpr double kFewMarksPerSecond = 0.012;   // 0.72 marks per minute
constexpr double kManyMarksPerSecond = 0.02;   // 1.2 marks per minute

// The loudness windows around a point, absolute on the 0..5119 scale (average 400).
constexpr int64_t kNeighbourhoodMinIndex = 300;
constexpr uint32_t kBeforeCount = 500;
constexpr uint32_t kBeforeLimit = 200000;
constexpr uint32_t kAfterCount = 300;
constexpr uint32_t kAfterLimit = 120000;

// Pattern A (last 120 s): quiet stretch from i - 40 over 80 entries, extension at i + 60.
constexpr int64_t kStretchStartA = -40;
constexpr uint32_t kStretchCountA = 80;
constexpr int64_t kExtensionA = 60;
// Pattern B (elsewhere): quiet stretch from i - 60 over 140 entries, extension at i + 100.
constexpr int64_t kStretchStartB = -60;
constexpr uint32_t kStretchCountB = 140;
constexpr int64_t kExtensionB = 100;

// The entries a scan reads: entries 0..count-1 of data, 0 anywhere else.
struct EntryReader {
  const uint16_t* data = nullptr;  // entry 0
  int64_t count = 0;               // readable entries, at most N

  uint16_t operator()(int64_t k) const { return (k >= 0 && k < count) ? data[k] : 0; }
};

// Entries of 0..N-1 that the buffer really holds (all of them for every loaded envelope).
int64_t StoredEntries(const VolumeEnvelope& envelope) {
  if (envelope.buffer.size() <= kEnvelopeLeadEntries) return 0;
  uint64_t held = envelope.buffer.size() - kEnvelopeLeadEntries;
  return static_cast<int64_t>(held < envelope.length ? held : envelope.length);
}

EntryReader ReaderOf(const VolumeEnvelope& envelope) {
  EntryReader reader;
  reader.count = StoredEntries(envelope);
  if (reader.count > 0) reader.data = envelope.entries();
  return reader;
}

// Sum of a fixed number of consecutive entries, moved forward along the scan: a move of d
// costs min(d, count) reads, so each window costs one pass over the envelope per scan.
// 32-bit sums wrap the same way on add and subtract, and a window's true sum stays below
// 500 * 5119, so the result is exact.
struct SlidingSum {
  uint32_t count = 0;  // entries in the window
  int64_t start = 0;   // first entry of the window
  uint32_t sum = 0;    // sum of entries start..start+count-1
  bool valid = false;  // false until the first move
};

uint32_t SumFrom(SlidingSum* window, const EntryReader& e, int64_t start) {
  if (window->valid && start >= window->start && start - window->start < window->count) {
    for (int64_t k = window->start; k < start; ++k) {
      window->sum -= e(k);
      window->sum += e(k + window->count);
    }
  } else {
    window->sum = 0;
    for (int64_t k = start; k < start + window->count; ++k) window->sum += e(k);
  }
  window->start = start;
  window->valid = true;
  return window->sum;
}

// The four windows one scan keeps.
struct ScanWindows {
  SlidingSum stretchA{kStretchCountA};
  SlidingSum stretchB{kStretchCountB};
  SlidingSum before{kBeforeCount};
  SlidingSum after{kAfterCount};
};

bool QuietNeighbourhoodAt(ScanWindows* w, const EntryReader& e, int64_t i) {
  if (i < kNeighbourhoodMinIndex) return false;
  if (SumFrom(&w->before, e, i - kBeforeCount) > kBeforeLimit) return false;
  if (SumFrom(&w->after, e, i + 1) > kAfterLimit) return false;
  return true;
}

// Tests the point i; on a hit stores the extension entry in *extension.
bool ScenePatternAt(ScanWindows* w, const EntryReader& e, int64_t length, uint16_t level,
                    int64_t i, uint16_t* extension) {
  if (i + kPatternAReach > length) {
    if (!(e(i - 40) < level)) return false;
    if (!(e(i - 80) < 2560 && e(i - 60) < 1280)) return false;
    for (int64_t k = i - 30; k <= i + 30; k += 10) {
      if (!(e(k) < level)) return false;
    }
    if (SumFrom(&w->stretchA, e, i + kStretchStartA) > kStretchCountA * level) return false;
    if (QuietNeighbourhoodAt(w, e, i)) return false;
    *extension = e(i + kExtensionA);
    return true;
  }
  if (!(e(i - 80) < level)) return false;
  if (!(e(i - 120) < 2560 && e(i - 110) < 1920 && e(i - 100) < 1280 && e(i - 90) < 640)) {
    return false;
  }
  for (int64_t k = i - 60; k <= i + 60; k += 10) {
    if (!(e(k) < level)) return false;
  }
  if (SumFrom(&w->stretchB, e, i + kStretchStartB) > kStretchCountB * level) return false;
  if (QuietNeighbourhoodAt(w, e, i)) return false;
  *extension = e(i + kExtensionB);
  return true;
}

}  // namespace

void ResetAnalysis(AnalysisState* analysis) {
  std::memset(analysis->histogram, 0, sizeof(analysis->histogram));
  analysis->silenceLevel = 0;
  analysis->sceneChangesFound = 0;
}

void DrawProgressLine(UserInterface* ui, int y, const WindowText& text) {
  if (ui == nullptr) return;
  const char* sjis = Localized(text);
  TextOut(&ui->WindowSurface(), kProgressTextX, y, sjis, std::strlen(sjis));
  ui->UpdateWindow();
}

uint16_t EnvelopeEntry(const VolumeEnvelope& envelope, int64_t k) {
  return ReaderOf(envelope)(k);
}

bool IsQuietStretch(const VolumeEnvelope& envelope, int64_t start, uint32_t count,
                    uint16_t silenceLevel) {
  EntryReader e = ReaderOf(envelope);
  uint32_t sum = 0;
  for (int64_t k = start; k < start + count; ++k) sum += e(k);
  return sum <= count * silenceLevel;
}

bool IsQuietNeighbourhood(const VolumeEnvelope& envelope, int64_t index) {
  if (index < kNeighbourhoodMinIndex) return false;
  EntryReader e = ReaderOf(envelope);
  uint32_t before = 0;
  for (int64_t k = index - kBeforeCount; k < index; ++k) before += e(k);
  if (before > kBeforeLimit) return false;
  uint32_t after = 0;
  for (int64_t k = index + 1; k <= index + kAfterCount; ++k) after += e(k);
  if (after > kAfterLimit) return false;
  return true;
}

void NormalizeEnvelope(VolumeEnvelope* envelope, AnalysisState* analysis) {
  const int64_t count = StoredEntries(*envelope);
  if (count == 0) return;
  const uint32_t peak = envelope->peak != 0 ? envelope->peak : 1;
  const uint32_t factor = kNormalizeNumerator / peak;
  uint16_t* entries = envelope->entries();
  for (int64_t k = 0; k < count; ++k) {
    // Up to the peak the product fits 32 bits; a stray entry above it would overflow and
    // index past the histogram, so it is taken as the peak.
    uint32_t v = entries[k] <= peak ? (entries[k] * factor) >> 16 : kTopLevel;
    if (v > kTopLevel) v = kTopLevel;
    entries[k] = static_cast<uint16_t>(v);
    analysis->histogram[v] += 1;
  }
}

void ChooseSilenceLevel(uint32_t length, AnalysisState* analysis) {
  const double limit = kSilenceShare * (static_cast<double>(length) + 200.0);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < kSilenceLevelCap; ++i) {
    sum += analysis->histogram[i];
    if (static_cast<double>(sum) >= limit) {
      analysis->silenceLevel = static_cast<uint16_t>(i);
      return;
    }
  }
  analysis->silenceLevel = kSilenceLevelCap;
}

uint32_t ScanSceneChanges(const VolumeEnvelope& envelope, uint16_t silenceLevel, CutList* cuts) {
  ClearMarks(cuts);
  const EntryReader e = ReaderOf(envelope);
  const int64_t length = envelope.length;
  ScanWindows windows;
  uint32_t found = 0;   // scene changes found
  int64_t stored = 0;   // of them stored in slots 1, 2, ...
  int64_t i = 0;
  while (i <= length - kScanTailSteps) {
    uint16_t extension = 0;
    if (!ScenePatternAt(&windows, e, length, silenceLevel, i, &extension)) {
      i += 1;
      continue;
    }
    // While the silence goes on the point moves forward and is tested again at once,
    // without the scan bound.
    bool holds = true;
    while (holds && extension < silenceLevel) {
      i += kSilenceStride;
      holds = ScenePatternAt(&windows, e, length, silenceLevel, i, &extension);
    }
    if (!holds) {
      i += 1;
      continue;
    }
    // Every scene change is stored, the table growing as it fills; only one that finds no
    // memory for its slot is counted and not stored.
    const int slot = kFirstMarkSlot + static_cast<int>(found);
    if (static_cast<int64_t>(found) == stored && GrowMarkSlots(cuts, slot)) {
      cuts->position[slot] = static_cast<uint32_t>(i);
      stored += 1;
    }
    found += 1;
    i += kSkipAfterMark;
  }
  return found;
}

void DetectSceneChanges(const VolumeEnvelope& envelope, uint32_t durationSeconds,
                        AnalysisState* analysis, CutList* cuts, UserInterface* ui) {
  DrawProgressLine(ui, kProgressSceneY, kTextScene);
  const double seconds = durationSeconds;
  for (int tries = 1;; ++tries) {
    const uint32_t found = ScanSceneChanges(envelope, analysis->silenceLevel, cuts);
    analysis->sceneChangesFound = found;
    const double count = static_cast<double>(found) + 1.0;  // one more than the marks found
    if (tries >= kMaxScans) break;
    if (count < kFewMarksPerSecond * seconds) {
      analysis->silenceLevel = static_cast<uint16_t>(analysis->silenceLevel + kLevelAdjust);
    } else if (count > kManyMarksPerSecond * seconds) {
      // The level stops at 0 instead of wrapping to near 65535.
      analysis->silenceLevel = analysis->silenceLevel >= kLevelAdjust
                                   ? static_cast<uint16_t>(analysis->silenceLevel - kLevelAdjust)
                                   : 0;
    } else {
      break;
    }
  }
}

void RunAnalysis(VolumeEnvelope* envelope, const WaveFormat& format, uint64_t dataSize,
                 int32_t sourceMode, AnalysisState* analysis, CutList* cuts, UserInterface* ui) {
  const uint32_t length = envelope->length;
  // Every read at N or later sees 0: clear the entries right after the end.
  if (!envelope->buffer.empty()) {
    uint64_t from = static_cast<uint64_t>(kEnvelopeLeadEntries) + length;
    uint64_t to = from + kZeroedAfterEnd;
    if (to > envelope->buffer.size()) to = envelope->buffer.size();
    for (uint64_t k = from; k < to; ++k) envelope->buffer[k] = 0;
  }

  DrawProgressLine(ui, kProgressNormalizeY, kTextNormalize);
  DrawProgressLine(ui, kProgressSilenceY, kTextSilence);
  NormalizeEnvelope(envelope, analysis);
  ChooseSilenceLevel(length, analysis);

  if (sourceMode == kModeTvRadio || sourceMode == kModeStreaming) {
    DetectSceneChanges(*envelope, DurationSeconds(dataSize, format), analysis, cuts, ui);
    DetectCommercials(cuts, sourceMode, length, ui);
  } else {
    // Manual cut: the whole recording stays one kept segment.
    DrawProgressLine(ui, kProgressDoneY, kTextDone);
  }
  cuts->position.back() = length;
}

}  // namespace spl
