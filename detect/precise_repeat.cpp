// Repetition: frames with equal fingerprints at long lags vote for the lag; dense votes are
// verified by the bit error rate of blocks, grown both ways and refined to the frame.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "detect/precise.h"
#include "detect/precise_internal.h"

namespace spl {

namespace {

constexpr uint32_t kMaxBucket = 16;          // prints this common carry no evidence
constexpr size_t kMaxVotes = size_t{1} << 23;  // bound on the pairs kept
constexpr double kQuietBelowMedianDb = 35.0; // frames this far under the median level are quiet
constexpr uint32_t kClusterBlocks = 6;       // votes of one lag within this many blocks form a seed
constexpr uint32_t kRefineFrames = 4;        // frames of the running error at the ends
constexpr double kSelfLagSeconds = 3.0;      // a stretch that matches itself within this is steady
constexpr double kSteadyFluxDb = 0.2;        // and so is one whose bands rise less than this a frame
constexpr uint32_t kLagParts = 16;           // the lags are searched in this many parts, on threads
constexpr uint32_t kMaxSeedThreads = 8;
constexpr uint32_t kFramesPerVotePart = 8192; // least frames of one part of the votes

// The earlier frames of the votes grouped by lag; every element is written before it is read.
using VoteStarts = std::vector<uint32_t, UnsetAllocator<uint32_t>>;

double MeanFlux(const FrameFeatures& frames, uint32_t first, uint32_t count) {
  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i) sum += frames.flux[first + i];
  return count ? sum / count : 0.0;
}

struct RepeatScan {
  const FrameFeatures* frames = nullptr;
  std::vector<uint8_t> quiet;  // 1: frame too quiet for its print to mean anything
  uint32_t block = 1;          // frames per verification block
  double maxRate = 0.3;
};

// Bit errors between frames a and b; a quiet frame on either side counts half its bits.
int FrameErrors(const RepeatScan& s, uint32_t a, uint32_t b) {
  if (s.quiet[a] || s.quiet[b]) return 8;
  return PopCount16(static_cast<uint16_t>(s.frames->print[a] ^ s.frames->print[b]));
}

double BlockRate(const RepeatScan& s, uint32_t a, uint32_t b, uint32_t count) {
  int errors = 0;
  for (uint32_t i = 0; i < count; ++i) errors += FrameErrors(s, a + i, b + i);
  return errors / (16.0 * count);
}

// Grows the match at (a, a + lag) of length frames block by block, then refines each end.
RepeatMatch Grow(const RepeatScan& s, uint32_t a, uint32_t lag) {
  const uint32_t n = s.frames->count;
  const uint32_t blk = s.block;
  uint32_t start = a, end = a + blk;  // the earlier copy's frames [start, end)
  while (end + blk + lag <= n && end + blk <= start + lag && BlockRate(s, end, end + lag, blk) <= s.maxRate) end += blk;
  while (start >= blk && BlockRate(s, start - blk, start - blk + lag, blk) <= s.maxRate) start -= blk;
  // Refine: the last block may hold a part of the next item; take frames off while the
  // running error at the end is high, then on while the next frames match.
  const uint32_t r = kRefineFrames;
  while (end >= start + 2 * r && BlockRate(s, end - r, end - r + lag, r) > s.maxRate) --end;
  while (start + 2 * r <= end && BlockRate(s, start, start + lag, r) > s.maxRate) ++start;
  while (end + r + lag <= n && end + 1 <= start + lag && BlockRate(s, end, end + lag, r) <= s.maxRate) ++end;
  while (start >= r && BlockRate(s, start - r, start - r + lag, r) <= s.maxRate) --start;
  // The refined ends may have taken a few frames of the next item; trim back to a matching frame.
  while (end > start + 1 && FrameErrors(s, end - 1, end - 1 + lag) > 4) --end;
  while (start + 1 < end && FrameErrors(s, start, start + lag) > 4) ++start;
  RepeatMatch m;
  m.first = start;
  m.second = start + lag;
  m.length = end - start;
  return m;
}

bool MatchesItselfSoon(const RepeatScan& s, uint32_t a, uint32_t maxLag) {
  for (uint32_t lag = s.block; lag <= maxLag; ++lag) {
    if (uint64_t{a} + lag + s.block > s.frames->count) break;
    if (BlockRate(s, a, a + lag, s.block) <= s.maxRate) return true;
  }
  return false;
}

// True when any of three blocks of the match (start, middle, end) matches itself soon.
bool SteadyMatch(const RepeatScan& s, const RepeatMatch& m, uint32_t maxLag) {
  if (m.length < s.block) return false;
  const uint32_t at[] = {m.first, m.first + (m.length - s.block) / 2, m.first + m.length - s.block};
  for (uint32_t a : at) {
    if (MatchesItselfSoon(s, a, maxLag)) return true;
  }
  return false;
}

bool Covered(const std::vector<RepeatMatch>& found, uint32_t a, uint32_t lag) {
  for (const RepeatMatch& m : found) {
    uint32_t l = m.second - m.first;
    if (l + 1 >= lag && l <= lag + 1 && a + 1 >= m.first && a <= m.first + m.length) return true;
  }
  return false;
}

// The seed search over the lags [from, to): minVotes votes of one lag (or the next lag up, a
// part-frame offset) close together, verified, grown and kept when long and not steady.
struct SeedSearch {
  const RepeatScan* scan = nullptr;
  const PreciseParams* params = nullptr;
  const std::vector<uint32_t>* lagStart = nullptr;  // votes of lag l: starts[lagStart[l]..lagStart[l+1])
  const VoteStarts* starts = nullptr;
  uint32_t minLag = 0, minLength = 0, selfLag = 0;
  std::atomic<uint32_t> next{0};
  std::vector<RepeatMatch> found[kLagParts];
};

void SearchLags(const SeedSearch& q, uint32_t from, uint32_t to, std::vector<RepeatMatch>* found) {
  const RepeatScan& s = *q.scan;
  const FrameFeatures& frames = *s.frames;
  const PreciseParams& p = *q.params;
  const std::vector<uint32_t>& lagStart = *q.lagStart;
  const VoteStarts& starts = *q.starts;
  const uint32_t n = frames.count;
  const uint32_t span = s.block * kClusterBlocks;
  std::vector<uint32_t> at;
  for (uint32_t lag = from; lag < to && lag + 1 <= n; ++lag) {
    uint32_t i = lagStart[lag], j = lagStart[std::min(n, lag + 2)];
    if (lagStart[lag + 1] == i || j - i < p.minVotes) continue;
    at.assign(starts.begin() + i, starts.begin() + j);
    std::sort(at.begin(), at.end());
    for (size_t a = 0, b = 0; a < at.size(); ++a) {
      while (at[a] - at[b] > span) ++b;
      if (a - b + 1 < p.minVotes) continue;
      uint32_t seed = at[b];
      // The better of the two lags over the cluster.
      uint32_t lagUse = lag;
      uint32_t count = at[a] - seed + 1;
      if (uint64_t{seed} + lag + 1 + count <= n &&
          BlockRate(s, seed, seed + lag + 1, count) < BlockRate(s, seed, seed + lag, count)) {
        lagUse = lag + 1;
      }
      b = a + 1;
      if (uint64_t{seed} + lagUse + s.block > n || Covered(*found, seed, lagUse)) continue;
      if (BlockRate(s, seed, seed + lagUse, s.block) > s.maxRate) continue;
      // A steady sound (a test tone, a hum) matches itself at many lags: what also matches
      // itself within a few seconds, or whose bands hardly change, is not a repeated item.
      if (MatchesItselfSoon(s, seed, q.selfLag) || MeanFlux(frames, seed, s.block) < kSteadyFluxDb) continue;
      RepeatMatch m = Grow(s, seed, lagUse);
      if (m.length >= q.minLength && !SteadyMatch(s, m, q.selfLag)) found->push_back(m);
    }
  }
}

void* SeedWorker(void* arg) {
  auto* q = static_cast<SeedSearch*>(arg);
  const uint32_t n = q->scan->frames->count;
  const uint32_t width = (n - q->minLag) / kLagParts + 1;
  for (uint32_t part = q->next++; part < kLagParts; part = q->next++) {
    uint32_t from = q->minLag + part * width;
    uint32_t to = std::min(n, from + width);
    if (from < to) SearchLags(*q, from, to, &q->found[part]);
  }
  return nullptr;
}

// Runs body(context) on the calling thread and on up to parts - 1 more (at most
// kMaxSeedThreads in all); a thread the system refuses leaves its share to the others.
void RunOnThreads(ThreadBody body, void* context, uint32_t parts) {
  SystemServices& system = DetectorThreads();
  ThreadHandle workers[kMaxSeedThreads];
  uint32_t started = 0;
  uint32_t wanted = std::min(std::clamp<uint32_t>(system.WorkerThreadCount(), 1, kMaxSeedThreads), parts);
  while (started + 1 < wanted && system.StartThread(body, context, &workers[started])) ++started;
  body(context);
  for (uint32_t i = 0; i < started; ++i) system.JoinThread(workers[i]);
}

// The votes of the frames, in parts of frames: each part counts its votes per lag, then
// stores them at its own places in the lag's group, so the groups hold the votes in the
// frames' order as one pass over all frames would.
struct VoteSearch {
  const RepeatScan* scan = nullptr;
  const std::vector<uint32_t>* bucketStart = nullptr;  // frames of print v: byPrint[bucketStart[v]..[v+1])
  const std::vector<uint32_t>* byPrint = nullptr;
  uint32_t minLag = 0;
  bool weakBits = false;   // the frames carry their least certain bit
  uint32_t parts = 1;
  bool storing = false;    // false: count, true: store
  std::vector<std::vector<uint32_t>> at;  // per part, per lag: its count, then its next place
  std::vector<size_t> total;              // votes per part
  uint32_t* starts = nullptr;
  std::atomic<uint32_t> next{0};
};

// Calls vote(lag, earlier frame) for every vote of frame f.
template <class Vote>
size_t VotesOfFrame(const VoteSearch& q, uint32_t f, Vote&& vote) {
  const RepeatScan& s = *q.scan;
  const std::vector<uint32_t>& bucketStart = *q.bucketStart;
  const std::vector<uint32_t>& byPrint = *q.byPrint;
  size_t count = 0;
  if (s.quiet[f]) return 0;
  for (int variant = 0; variant < (q.weakBits ? 2 : 1); ++variant) {
    uint16_t v = s.frames->print[f];
    if (variant == 1) v = static_cast<uint16_t>(v ^ (1u << s.frames->weakBit[f]));
    uint32_t from = bucketStart[v], to = bucketStart[v + 1];
    if (to - from > kMaxBucket) continue;
    for (uint32_t k = from; k < to; ++k) {
      uint32_t g = byPrint[k];
      if (g >= f + q.minLag) {
        vote(g - f, f);
        ++count;
      } else if (variant == 1 && g + q.minLag <= f) {
        vote(f - g, g);
        ++count;
      }
    }
  }
  return count;
}

void* VoteWorker(void* arg) {
  auto* q = static_cast<VoteSearch*>(arg);
  const uint32_t n = q->scan->frames->count;
  for (uint32_t part = q->next++; part < q->parts; part = q->next++) {
    uint32_t first = static_cast<uint32_t>(uint64_t{n} * part / q->parts);
    uint32_t last = static_cast<uint32_t>(uint64_t{n} * (part + 1) / q->parts);
    if (!q->storing) q->at[part].assign(n + 1, 0);
    uint32_t* at = q->at[part].data();
    size_t total = 0;
    for (uint32_t f = first; f < last; ++f) {
      if (q->storing) {
        VotesOfFrame(*q, f, [&](uint32_t lag, uint32_t start) { q->starts[at[lag]++] = start; });
      } else {
        total += VotesOfFrame(*q, f, [&](uint32_t lag, uint32_t) { ++at[lag]; });
      }
    }
    if (!q->storing) q->total[part] = total;
  }
  return nullptr;
}

// The votes of one pass over the frames in order, which stops taking frames once kMaxVotes
// are had.
void CastVotesInOrder(const VoteSearch& q, std::vector<uint32_t>* lagStart, VoteStarts* starts) {
  const uint32_t n = q.scan->frames->count;
  auto forEachVote = [&](auto&& vote) {
    size_t total = 0;
    for (uint32_t f = 0; f < n && total < kMaxVotes; ++f) total += VotesOfFrame(q, f, vote);
  };
  lagStart->assign(n + 2, 0);
  forEachVote([&](uint32_t lag, uint32_t) { ++(*lagStart)[lag + 1]; });
  for (uint32_t l = 0; l <= n; ++l) (*lagStart)[l + 1] += (*lagStart)[l];
  starts->assign((*lagStart)[n + 1], 0);
  std::vector<uint32_t> fill(lagStart->begin(), lagStart->end() - 1);
  forEachVote([&](uint32_t lag, uint32_t start) { (*starts)[fill[lag]++] = start; });
}

// The votes grouped by lag: those of lag l are starts[lagStart[l]..lagStart[l + 1]).
void CastVotes(VoteSearch* q, std::vector<uint32_t>* lagStart, VoteStarts* starts) {
  const uint32_t n = q->scan->frames->count;
  q->parts = std::clamp<uint32_t>(DetectorThreads().WorkerThreadCount(), 1, kMaxSeedThreads);
  q->parts = std::min(q->parts, std::max(1u, n / kFramesPerVotePart));
  q->at.assign(q->parts, std::vector<uint32_t>());  // each part sizes its own, on its thread
  q->total.assign(q->parts, 0);
  RunOnThreads(VoteWorker, q, q->parts);
  size_t total = 0;
  for (size_t t : q->total) total += t;
  // Past the bound, the one pass decides which frames vote.
  if (total >= kMaxVotes) {
    CastVotesInOrder(*q, lagStart, starts);
    return;
  }
  lagStart->assign(n + 2, 0);
  for (uint32_t l = 0; l <= n; ++l) {
    uint32_t place = (*lagStart)[l];
    for (uint32_t part = 0; part < q->parts; ++part) {
      uint32_t count = q->at[part][l];
      q->at[part][l] = place;
      place += count;
    }
    (*lagStart)[l + 1] = place;
  }
  starts->resize(total);  // every place is written by its part, on its thread
  q->starts = starts->data();
  q->storing = true;
  q->next = 0;
  RunOnThreads(VoteWorker, q, q->parts);
}

}  // namespace

double BitErrorRate(const std::vector<uint16_t>& print, uint32_t a, uint32_t b, uint32_t count) {
  if (count == 0) return 0.0;
  int errors = 0;
  for (uint32_t i = 0; i < count; ++i) errors += PopCount16(static_cast<uint16_t>(print[a + i] ^ print[b + i]));
  return errors / (16.0 * count);
}

std::vector<RepeatMatch> FindRepeats(const FrameFeatures& frames, const PreciseParams& p) {
  std::vector<RepeatMatch> found;
  const uint32_t n = frames.count;
  if (n == 0 || frames.framesPerSecond <= 0.0) return found;
  RepeatScan s;
  s.frames = &frames;
  s.block = std::max<uint32_t>(4, static_cast<uint32_t>(std::lround(p.blockSeconds * frames.framesPerSecond)));
  s.maxRate = p.maxBitErrorRate;
  const uint32_t minLag = static_cast<uint32_t>(std::ceil(p.minLagSeconds * frames.framesPerSecond));
  const uint32_t minLength = static_cast<uint32_t>(std::ceil(p.minRepeatSeconds * frames.framesPerSecond));
  if (n <= minLag) return found;

  double median = Percentile(frames.levelDb, 50.0);
  s.quiet.assign(n, 0);
  for (uint32_t f = 0; f < n; ++f) {
    s.quiet[f] = frames.levelDb[f] < median - kQuietBelowMedianDb || frames.levelDb[f] < -90.0f;
  }

  // Frames by print value (counting sort).
  std::vector<uint32_t> bucketStart(65537, 0);
  for (uint32_t f = 0; f < n; ++f) {
    if (!s.quiet[f]) ++bucketStart[frames.print[f] + 1u];
  }
  for (uint32_t v = 0; v < 65536; ++v) bucketStart[v + 1] += bucketStart[v];
  std::vector<uint32_t> byPrint(bucketStart[65536]);
  {
    std::vector<uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
    for (uint32_t f = 0; f < n; ++f) {
      if (!s.quiet[f]) byPrint[fill[frames.print[f]]++] = f;
    }
  }
  // Votes: (lag, earlier frame) of equal prints at least minLag apart, and of prints that
  // differ in the frame's least certain bit (a copy under other noise flips that bit first).
  // Counted per lag first, then stored grouped by lag (a counting sort), the frames in parts
  // on several threads.
  VoteSearch votes;
  votes.scan = &s;
  votes.bucketStart = &bucketStart;
  votes.byPrint = &byPrint;
  votes.minLag = minLag;
  votes.weakBits = frames.weakBit.size() == n;
  std::vector<uint32_t> lagStart;
  VoteStarts starts;
  CastVotes(&votes, &lagStart, &starts);

  // Seeds, the lags in parts on several threads; each part's matches in lag order, then the
  // parts joined in order without the copies a part found of its neighbour's last lag.
  SeedSearch search;
  search.scan = &s;
  search.params = &p;
  search.lagStart = &lagStart;
  search.starts = &starts;
  search.minLag = minLag;
  search.minLength = minLength;
  search.selfLag = static_cast<uint32_t>(std::lround(kSelfLagSeconds * frames.framesPerSecond));
  RunOnThreads(SeedWorker, &search, kLagParts);
  for (const std::vector<RepeatMatch>& part : search.found) {
    for (const RepeatMatch& m : part) {
      if (!Covered(found, m.first, m.second - m.first)) found.push_back(m);
    }
  }
  return found;
}

}  // namespace spl
