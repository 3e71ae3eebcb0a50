// Envelopes built by code for the detection tests: a VolumeEnvelope with its zero margins
// around given entries, a builder of loud stretches broken by silences, and the precise
// detector's evidence from boundaries alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "detect/precise.h"
#include "source/source_wave.h"

namespace spl {

// An envelope over values, laid out as the loader leaves it. peak 0 takes the largest value
// (at least 1).
inline VolumeEnvelope MakeEnvelope(const std::vector<uint16_t>& values, uint16_t peak = 0) {
  VolumeEnvelope envelope;
  envelope.buffer.assign(kEnvelopeLeadEntries + values.size() + kEnvelopeTrailEntries, 0);
  std::copy(values.begin(), values.end(), envelope.buffer.begin() + kEnvelopeLeadEntries);
  envelope.length = static_cast<uint32_t>(values.size());
  if (peak == 0) {
    peak = 1;
    for (uint16_t v : values) peak = std::max(peak, v);
  }
  envelope.peak = peak;
  envelope.present = true;
  return envelope;
}

// A silence: count entries of value starting at entry start.
struct Silence {
  uint32_t start = 0;
  uint32_t count = 0;
  uint16_t value = 0;
};

// length entries of loud with the silences written over them.
inline std::vector<uint16_t> LoudWithSilences(uint32_t length, uint16_t loud,
                                              const std::vector<Silence>& silences) {
  std::vector<uint16_t> values(length, loud);
  for (const Silence& s : silences) {
    for (uint32_t k = s.start; k < s.start + s.count && k < length; ++k) values[k] = s.value;
  }
  return values;
}

// Steps of a time in seconds.
constexpr uint32_t S(double seconds) { return static_cast<uint32_t>(seconds * kStepsPerSecond + 0.5); }

// Evidence of a recording of the given seconds with boundaries at (second, score) and
// nothing repeated, no contrast and no likeness to spots.
inline PreciseEvidence Evidence(double seconds, const std::vector<std::pair<double, double>>& boundaries) {
  PreciseEvidence e;
  e.length = S(seconds);
  for (auto [at, score] : boundaries) {
    Boundary b;
    b.position = S(at);
    b.score = score;
    e.boundaries.push_back(b);
  }
  e.repeatedShare.assign(static_cast<size_t>(seconds) + 1, 0.0f);
  e.content.assign(static_cast<size_t>(seconds) + 1, 0.0f);
  e.spotLike.assign(static_cast<size_t>(seconds) + 1, 0.0f);
  return e;
}

}  // namespace spl
