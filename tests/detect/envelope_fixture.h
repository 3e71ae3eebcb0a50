// Envelopes built by code for the detection tests: a VolumeEnvelope with its zero margins
// around given entries, and a builder of loud stretches broken by silences.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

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

}  // namespace spl
