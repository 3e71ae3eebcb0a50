// The value at a rank of a long list of levels without sorting it: a histogram of the values'
// leading 16 bits finds the bucket that holds the rank, and only that bucket is ordered. And
// the threads of the precise detector's searches.
#include <algorithm>
#include <cstring>

#include "detect/precise_internal.h"

namespace spl {

namespace {

constexpr size_t kShortList = 4096;   // shorter lists are ordered directly
constexpr uint32_t kBuckets = 65536;  // by the leading 16 bits of the order key

// A key whose unsigned order is the values' order (negative values reversed below positive).
uint32_t OrderKey(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Only the thread calls of the base services are used.
class ThreadsOnlyServices : public SystemServices {
 public:
  uint64_t AvailablePhysicalMemory() override { return 0; }
};

}  // namespace

SystemServices& DetectorThreads() {
  static ThreadsOnlyServices threads;
  return threads;
}

float PlainValueAtRank(std::vector<float> values, size_t index) {
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
  return values[index];
}

float ValueAtRank(const std::vector<float>& values, size_t index) {
  if (values.size() < kShortList) return PlainValueAtRank(values, index);
  std::vector<uint32_t> count(kBuckets, 0);
  for (float v : values) ++count[OrderKey(v) >> 16];
  size_t below = 0;
  uint32_t bucket = 0;
  while (below + count[bucket] <= index) below += count[bucket++];
  std::vector<float> inside;
  inside.reserve(count[bucket]);
  for (float v : values) {
    if (OrderKey(v) >> 16 == bucket) inside.push_back(v);
  }
  return PlainValueAtRank(std::move(inside), index - below);
}

}  // namespace spl
