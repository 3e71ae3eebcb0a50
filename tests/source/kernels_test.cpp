// The volume kernels: the documented values, window positions and alignment, and the fast
// kernels of every instruction set against the plain loops, including where they may read.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "source/volume_kernels.h"

namespace spl {
namespace {

// Checks loudness kernels that turn a sample buffer into one 16-bit value per window, the root of
// the summed squares of the first channel. Tests fill a KernelParams and hand it to MeasureAll,
// which runs the plain loop and each instruction set this machine offers into separate guarded
// outputs, so a test about values, positions or memory limits also compares the kernels. Expected
// values come from hand-worked tables, from a pass split into parts, or from the plain kernel
// itself. Buffers for the broad sweep and the guard page test are sized from KernelWindowStart
// plus KernelReach, so those two must be right before a kernel runs.
void Put16(std::vector<uint8_t>* b, size_t at, int v) {
  // Going through int16_t first keeps the two's complement bits: -32768 becomes 0x8000 and is
  // stored low byte first as 00 80.
  uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
  (*b)[at] = static_cast<uint8_t>(u);
  (*b)[at + 1] = static_cast<uint8_t>(u >> 8);
}

std::vector<KernelIsa> IsasOfThisMachine() {
  std::vector<KernelIsa> isas;
  // The bound is inclusive and relies on the enum running from 0 without gaps, with every value up
  // to the best one runnable here.
  for (int i = 0; i <= BestKernelIsa(); ++i) isas.push_back(static_cast<KernelIsa>(i));
  return isas;
}

// Runs the plain kernel and the fast one of every instruction set; all must agree. Returns
// the plain values.
std::vector<uint16_t> MeasureAll(const KernelParams& base, uint32_t bytesPerSample,
                                 const std::string& label) {
  // One entry beyond count holds 0xBEEF as a guard; a kernel that writes one value too many
  // overwrites it.
  std::vector<uint16_t> plain(base.count + 1, 0xBEEF);
  // The copy lets output be redirected for each run; whatever output the caller set is ignored.
  KernelParams p = base;
  p.output = plain.data();
  if (bytesPerSample == 1) {
    PlainVolumeKernel8(p);
  } else {
    PlainVolumeKernel16(p);
  }
  EXPECT_EQ(plain.back(), 0xBEEF) << label << ": plain wrote past count";
  for (KernelIsa isa : IsasOfThisMachine()) {
    std::vector<uint16_t> fast(base.count + 1, 0xBEEF);
    p.output = fast.data();
    if (bytesPerSample == 1) {
      VolumeKernel8With(p, isa);
    } else {
      VolumeKernel16With(p, isa);
    }
    // Comparing whole vectors covers the guard entry too, so a fast kernel that writes past count
    // fails here as well.
    EXPECT_EQ(fast, plain) << label << " isa " << isa;
  }
  // Dropping the guard leaves exactly count values, and an empty vector for a count of 0.
  plain.pop_back();
  return plain;
}

// ---- documented values -----------------------------------------------------------------------

struct ValueCase {
  const char* id;
  uint32_t bytesPerSample;
  uint32_t channels;
  uint32_t frames;     // per window
  // For 8-bit samples 128 is silence, so byte 0 stands for -128 and byte 255 for +127.
  int first;           // first channel: 16-bit value, or 8-bit byte
  int others;          // the other channels
  uint16_t expected;
};

// GoogleTest finds this overload by argument lookup and prints the id instead of the raw bytes of
// the struct.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.id; }

class KernelValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(KernelValue, WindowOfConstantSamples) {
  const ValueCase& c = GetParam();
  uint32_t stride = c.channels * c.bytesPerSample;
  // The 64 spare bytes let the samples go on past the window. A kernel that took one group of 8
  // frames too many would give root(136 * 1,000^2 >> 8) = 728 for thousand_128 instead of 707.
  std::vector<uint8_t> buffer(c.frames * stride + 64, c.bytesPerSample == 1 ? 128 : 0);
  for (uint32_t f = 0; f < c.frames + 16; ++f) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      size_t at = f * stride + ch * c.bytesPerSample;
      // Sixteen extra frames do not always fit: at 6 bytes a frame the 64 spare bytes hold only
      // ten whole ones, so samples that would cross the end are skipped.
      if (at + c.bytesPerSample > buffer.size()) continue;
      int v = ch == 0 ? c.first : c.others;
      if (c.bytesPerSample == 1) {
        buffer[at] = static_cast<uint8_t>(v);
      } else {
        Put16(&buffer, at, v);
      }
    }
  }
  KernelParams p;
  p.buffer = buffer.data();
  // With a single entry only the first window counts, so the step can stay at its default.
  p.count = 1;
  p.window = c.frames * stride;
  p.stride = stride;
  std::vector<uint16_t> v = MeasureAll(p, c.bytesPerSample, c.id);
  EXPECT_EQ(v[0], c.expected) << c.id;
}

// For 16-bit the sum of squares is divided by 256 before the root: 128 samples of 1,000 give
// root(500,000) = 707. For 8-bit the root is taken of the plain sum: 256 samples of -128 give
// root(4,194,304) = 2,048. The stereo and three-channel rows put loud samples in the other
// channels to show they add nothing.
INSTANTIATE_TEST_SUITE_P(
    DocumentedValues, KernelValue,
    ::testing::Values(ValueCase{"silence16", 2, 1, 256, 0, 0, 0},
                      ValueCase{"silence8", 1, 1, 256, 128, 128, 0},
                      ValueCase{"full_scale_256", 2, 1, 256, -32768, 0, 32768},
                      ValueCase{"full_scale_512", 2, 1, 512, -32768, 0, 46340},
                      ValueCase{"thousand_128", 2, 1, 128, 1000, 0, 707},
                      ValueCase{"byte0_256", 1, 1, 256, 0, 0, 2048},
                      ValueCase{"byte255_256", 1, 1, 256, 255, 0, 2032},
                      ValueCase{"stereo_left_silent", 2, 2, 256, 0, -32768, 0},
                      ValueCase{"stereo_left_full", 2, 2, 512, -32768, 0, 46340},
                      ValueCase{"stereo8_left_silent", 1, 2, 256, 128, 0, 0},
                      ValueCase{"three_channels_first_only", 2, 3, 256, 1000, -32768, 1000}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.id); });

TEST(Kernel, CountZeroWritesNothing) {
  std::vector<uint8_t> buffer(4096, 0x40);
  KernelParams p;
  p.buffer = buffer.data();
  p.count = 0;
  p.window = 1024;
  p.stride = 4;
  p.stepWhole = 882;
  for (uint32_t bytes : {1u, 2u}) {
    std::vector<uint16_t> out = MeasureAll(p, bytes, "count0");
    // The emptiness follows from MeasureAll; the real check for stray writes is its guard entry,
    // the only element the output has here.
    EXPECT_TRUE(out.empty());
  }
}

// ---- window positions --------------------------------------------------------------------

// Entry k is loud exactly when the single loud sample at marker lies in its window.
struct PositionCase {
  const char* id;
  uint32_t bytesPerSample;
  uint32_t stepWhole;
  // In units of 1/2^32 byte: 0x80000000 is half a byte and 536870912 an eighth.
  uint32_t stepFraction;
  uint32_t stride;
  // 0 selects the default, which rounds starts down to multiples of 4 bytes for 16-bit samples and
  // 2 for 8-bit ones; otherwise starts are rounded down to multiples of this value.
  uint32_t alignment;
  // In bytes, rounded up to whole groups of 8 frames: with 2-byte frames, 2 becomes 16 and 18
  // becomes 32.
  uint32_t window;
  uint32_t marker;                // byte offset of the loud sample
  std::vector<int> loudEntries;   // of entries 0..3
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.id; }

class KernelPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(KernelPosition, WindowStartsFollowTheFixedPointPosition) {
  const PositionCase& c = GetParam();
  std::vector<uint8_t> buffer(4096, c.bytesPerSample == 1 ? 128 : 0);
  if (c.bytesPerSample == 1) {
    buffer[c.marker] = 0;
  } else {
    // One sample of 20,000 alone gives root(20,000^2 >> 8) = 1,250, so a window that holds it
    // cannot round down to 0.
    Put16(&buffer, c.marker, 20000);
  }
  KernelParams p;
  p.buffer = buffer.data();
  p.count = 4;
  p.stepWhole = c.stepWhole;
  p.stepFraction = c.stepFraction;
  p.stride = c.stride;
  p.alignment = c.alignment;
  p.window = c.window;
  std::vector<uint16_t> v = MeasureAll(p, c.bytesPerSample, c.id);
  for (int k = 0; k < 4; ++k) {
    bool loud = std::find(c.loudEntries.begin(), c.loudEntries.end(), k) != c.loudEntries.end();
    // Both directions are checked: a listed entry must hear the marker and an unlisted one must
    // stay at 0.
    EXPECT_EQ(v[k] != 0, loud) << c.id << " entry " << k;
  }
}

// 16-bit mono at 22,050 Hz: 220.5 bytes a step, so entries start at 0, 220, 440, 660 (exact
// 0, 220.5, 441, 661.5 rounded down to multiples of 4); windows of 8 frames (16 bytes).
INSTANTIATE_TEST_SUITE_P(
    Positions, KernelPosition,
    ::testing::Values(
        PositionCase{"half_byte_at_0", 2, 220, 0x80000000u, 2, 0, 16, 0, {0}},
        PositionCase{"half_byte_before_220", 2, 220, 0x80000000u, 2, 0, 16, 218, {}},
        PositionCase{"half_byte_at_220", 2, 220, 0x80000000u, 2, 0, 16, 220, {1}},
        PositionCase{"half_byte_before_440", 2, 220, 0x80000000u, 2, 0, 16, 438, {}},
        PositionCase{"half_byte_at_440", 2, 220, 0x80000000u, 2, 0, 16, 440, {2}},
        PositionCase{"half_byte_at_660", 2, 220, 0x80000000u, 2, 0, 16, 660, {3}},
        PositionCase{"half_byte_end_of_660", 2, 220, 0x80000000u, 2, 0, 16, 674, {3}},
        PositionCase{"half_byte_past_660", 2, 220, 0x80000000u, 2, 0, 16, 676, {}},
        // 8-bit mono at 11,025 Hz: 55.125 bytes a step; entry 2 at 110.25 -> 110, entry 3
        // at 165.375 -> 164 (multiples of 2).
        PositionCase{"eighth_byte_at_164", 1, 55, 536870912u, 1, 0, 8, 164, {3}},
        PositionCase{"eighth_byte_at_110", 1, 55, 536870912u, 1, 0, 8, 110, {2}},
        PositionCase{"eighth_byte_at_109", 1, 55, 536870912u, 1, 0, 8, 109, {}},
        // 16-bit, 3 channels (6-byte frames): position 10 starts at the frame boundary 6
        // with alignment = stride, at 8 with the default 4-byte alignment.
        PositionCase{"frame_aligned_at_6", 2, 10, 0, 6, 6, 48, 6, {0, 1}},
        PositionCase{"word_aligned_misses_6", 2, 10, 0, 6, 0, 48, 6, {0}},
        // Windows shorter than one group still measure 8 frames; longer ones whole groups.
        PositionCase{"short_window_is_one_group", 2, 200, 0, 2, 0, 2, 14, {0}},
        PositionCase{"window_rounds_up_to_groups", 2, 200, 0, 2, 0, 18, 30, {0}},
        PositionCase{"window_ends_at_its_groups", 2, 200, 0, 2, 0, 16, 16, {}}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.id); });

// The last argument is the bytes per sample, which picks the default alignment. Entry 3 of the
// 55.125-byte step lies at 165.375 and starts at 164.
TEST(Kernel, WindowStartsOfTheDocumentedStep) {
  KernelParams p;
  p.stepWhole = 220;
  p.stepFraction = 0x80000000u;
  EXPECT_EQ(KernelWindowStart(p, 0, 2), 0u);
  EXPECT_EQ(KernelWindowStart(p, 1, 2), 220u);
  EXPECT_EQ(KernelWindowStart(p, 2, 2), 440u);
  EXPECT_EQ(KernelWindowStart(p, 3, 2), 660u);
  p.stepWhole = 55;
  p.stepFraction = 536870912u;
  EXPECT_EQ(KernelWindowStart(p, 3, 1), 164u);
  EXPECT_EQ(KernelWindowStart(p, 8, 1), 440u);  // 441 exactly, rounded down to 2
}

// A pass split into parts that start where the whole pass would be gives the same values.
TEST(Kernel, SplitPassEqualsOnePass) {
  // Entry 1,199 starts near byte 264,380 and reads 512 bytes, so the buffer holds every window.
  std::vector<uint8_t> buffer(300000);
  uint32_t state = 7;
  for (uint8_t& b : buffer) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods;
    // the fixed seed makes each run the same.
    b = static_cast<uint8_t>(state >> 24);
  }
  KernelParams p;
  p.buffer = buffer.data();
  p.stepWhole = 220;
  p.stepFraction = 0x80000000u;
  p.window = 512;
  p.stride = 2;
  p.count = 1200;
  std::vector<uint16_t> whole(p.count);
  p.output = whole.data();
  // The whole pass uses VolumeKernel16 and the parts use the plain kernel, so the final comparison
  // ties the two together as well.
  VolumeKernel16(p);
  std::vector<uint16_t> parts(p.count);
  // The step as one 64-bit number, whole bytes in the upper half and the fraction in the lower:
  // 220.5 bytes here.
  uint64_t step = (uint64_t{p.stepWhole} << 32) | p.stepFraction;
  // The part from 333 to 334 holds a single entry, and the end of each part must equal the next
  // start or entries of parts would stay 0.
  for (uint32_t first : {0u, 333u, 334u, 1000u}) {
    uint32_t end = first == 0 ? 333 : first == 333 ? 334 : first == 334 ? 1000 : 1200;
    KernelParams part = p;
    part.output = parts.data() + first;
    part.count = end - first;
    // The product keeps the fraction: entry 333 lies at 73,426.5 bytes, and the half byte has to
    // travel with the part.
    part.startPosition = first * step;
    PlainVolumeKernel16(part);
  }
  EXPECT_EQ(parts, whole);
}

// ---- fast against plain ------------------------------------------------------------------

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, int flavour) {
  std::vector<uint8_t> b(n);
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    // The two constant flavours push the sum to its limits: two squares of -32768 already make
    // 2^31, one more than a signed 32-bit lane holds, and 512 of them make 2^39. The last flavour
    // is mostly zero, with about one byte in eight drawn at random.
    switch (flavour) {
      case 0: b[i] = static_cast<uint8_t>(state >> 24); break;      // anything
      case 1: b[i] = (i % 2) ? 0x80 : 0x00; break;                  // 16-bit -32768
      case 2: b[i] = 0x00; break;                                   // 8-bit -128
      default: b[i] = (state >> 28) < 2 ? static_cast<uint8_t>(state >> 16) : 0; break;
    }
  }
  return b;
}

TEST(FastKernels, EqualPlainOverStepsWindowsStridesAndCounts) {
  struct Step {
    uint32_t whole, fraction;
  };
  // The steps run from a tiny fraction of a byte, where neighbouring windows start at the same
  // place, to 882 bytes; 7 with fraction 0xFFFFFFFF sits just below 8 and tests the carry.
  const Step steps[] = {{882, 0},          {220, 0x80000000u}, {55, 536870912u}, {0, 1234567},
                        {1, 0},            {7, 0xFFFFFFFFu},   {441, 0},         {96, 0},
                        {99, 0x51EB851Fu}, {3, 0x55555555u}};
  const uint32_t strides[] = {1, 2, 3, 4, 6, 8, 12};
  const uint32_t counts[] = {1, 2, 3, 17, 130};
  int cases = 0;
  for (uint32_t bytes : {1u, 2u}) {
    for (uint32_t stride : strides) {
      // Sizes just below, at and just above one group of 8 frames: for a stride of 4, windows of
      // 31 and 32 bytes take one group and 33 takes two.
      const uint32_t windows[] = {0,          1,          7,           8 * stride - 1,
                                  8 * stride, 8 * stride + 1, 128 * stride, 256 * stride,
                                  512 * stride, 1000};
      for (uint32_t window : windows) {
        for (const Step& step : steps) {
          for (uint32_t alignment : {0u, 1u, 3u, stride}) {
            // Count and flavour rotate with the case number instead of adding loops, which keeps
            // the sweep at 5,600 cases rather than twenty times as many.
            uint32_t count = counts[cases % std::size(counts)];
            int flavour = cases % 4;
            // Raised before the start position and the seed are derived from it, so the first case
            // has seed 1 and starts at position 0.
            ++cases;
            KernelParams p;
            p.stepWhole = step.whole;
            p.stepFraction = step.fraction;
            p.window = window;
            p.stride = stride;
            p.alignment = alignment;
            p.count = count;
            // Every third case starts at 13 bytes and a fraction, so a kernel that assumed a start
            // at 0 would differ.
            p.startPosition = (cases % 3 == 0) ? (uint64_t{13} << 32) + 0x12345678u : 0;
            // Reach and last start depend on the step, window, stride, alignment, count and start
            // position, so all of them must be set before this point. The buffer then ends exactly
            // where the last window may stop reading.
            uint64_t reach = KernelReach(p, bytes);
            uint64_t last = KernelWindowStart(p, count - 1, bytes);
            std::vector<uint8_t> buffer = RandomBytes(last + reach, cases, flavour);
            p.buffer = buffer.data();
            std::string label = "bytes " + std::to_string(bytes) + " stride " +
                                std::to_string(stride) + " window " + std::to_string(window) +
                                " step " + std::to_string(step.whole) + "+" +
                                std::to_string(step.fraction) + " alignment " +
                                std::to_string(alignment) + " count " + std::to_string(count);
            MeasureAll(p, bytes, label);
            // Stops at the first failing combination, so the report carries one label instead of
            // thousands.
            if (HasFailure()) return;
          }
        }
      }
    }
  }
}

// The fast kernels read nothing past KernelReach of the last window: the buffer ends right
// before a page that may not be read.
TEST(FastKernels, ReadNothingPastTheReachOfTheLastWindow) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // The largest case below, 36 steps of 106.25 bytes and a 3,072-byte window, needs 6,896 bytes,
  // which fits easily even with 4 KiB pages.
  const size_t span = 64 * page;
  void* map = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  // Any read in this last page raises a fault that ends the test program, so an overrun cannot go
  // unnoticed.
  ASSERT_EQ(mprotect(static_cast<uint8_t*>(map) + span, page, PROT_NONE), 0);
  uint8_t* end = static_cast<uint8_t*>(map) + span;
  std::memset(map, 0x55, span);
  for (uint32_t bytes : {1u, 2u}) {
    for (uint32_t stride : {1u, 2u, 3u, 4u, 6u}) {
      // 1 and 9 frames are not whole groups; their windows round up to 8 and 16 frames, and the
      // reach has to include that.
      for (uint32_t frames : {1u, 8u, 9u, 128u, 256u, 512u}) {
        KernelParams p;
        p.stepWhole = 100 + stride;
        p.stepFraction = 0x40000000u;
        p.window = frames * stride;
        p.stride = stride;
        p.count = 37;
        uint64_t need = KernelWindowStart(p, p.count - 1, bytes) + KernelReach(p, bytes);
        // A larger need would place the buffer start before the mapping.
        ASSERT_LE(need, span);
        // Placing the buffer by its end puts the last byte the kernels may read directly before
        // the protected page.
        p.buffer = end - need;
        MeasureAll(p, bytes, "stride " + std::to_string(stride) + " frames " + std::to_string(frames));
      }
    }
  }
  munmap(map, span + page);
}

TEST(FastKernels, ReachCoversWholeGroups) {
  KernelParams p;
  p.stride = 4;
  p.window = 2048;
  EXPECT_EQ(KernelReach(p, 2), 2048u);
  p.window = 2049;
  // One byte more than 64 groups of 32 bytes counts as a 65th group.
  EXPECT_EQ(KernelReach(p, 2), 2048u + 32u);
  p.window = 0;
  // An empty window still measures one group of 8 frames, here 8 * 4 bytes.
  EXPECT_EQ(KernelReach(p, 2), 32u);
  p.stride = 1;
  p.window = 256;
  EXPECT_EQ(KernelReach(p, 1), 256u);
}

}  // namespace
}  // namespace spl
