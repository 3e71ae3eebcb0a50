// A ten-hour recording at a low sample rate, made at test time, through the whole Open road:
// the marks reach its end and its plan cuts the breaks, not the hours after the 255th mark.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/open_command.h"
#include "doc/plan_format.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

constexpr uint32_t kRate = 1000;              // 8-bit mono: 1000 bytes a second, 36 MB in all
constexpr double kLeadInSeconds = 20.0;       // the end of a spot before the first boundary
constexpr double kProgrammeSeconds = 285.0;   // programme between two breaks
constexpr double kSpotSeconds[] = {15.0, 15.0, 30.0, 15.0};  // one break
constexpr int kCycles = 100;                  // programme and break, 6 minutes each
constexpr double kTailSeconds = 20.0;         // programme after the last break
constexpr double kSilenceSeconds = 1.5;       // each boundary: digital silence
constexpr uint32_t kBoundarySlackSteps = 300; // a mark lies in its boundary's silence

// A broadcast of kCycles programme stretches each followed by a break of four spots.
struct Broadcast {
  std::vector<double> boundaries;  // silence starts, seconds, ascending
  std::vector<bool> breakStarts;   // per boundary: programme ends here, a spot begins
  double seconds = 0;              // length
};

Broadcast Schedule() {
  Broadcast b;
  double t = kLeadInSeconds;
  b.boundaries.push_back(t);
  b.breakStarts.push_back(false);
  for (int c = 0; c < kCycles; ++c) {
    t += kProgrammeSeconds;
    b.boundaries.push_back(t);
    b.breakStarts.push_back(true);
    for (double spot : kSpotSeconds) {
      t += spot;
      b.boundaries.push_back(t);
      b.breakStarts.push_back(false);
    }
  }
  b.seconds = t + kTailSeconds;
  return b;
}

// 8-bit samples: loud noise everywhere but the boundary silences (128).
std::vector<uint8_t> Samples(const Broadcast& b) {
  const uint64_t frames = static_cast<uint64_t>(b.seconds * kRate);
  std::vector<uint8_t> data(frames, 128);
  uint32_t seed = 2024;
  size_t next = 0;  // the first boundary not yet behind the frame
  for (uint64_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    while (next < b.boundaries.size() && t >= b.boundaries[next] + kSilenceSeconds) ++next;
    seed = seed * 1664525u + 1013904223u;
    const bool silent = next < b.boundaries.size() && t >= b.boundaries[next];
    if (!silent) data[f] = static_cast<uint8_t>(128 - 48 + (seed >> 25) % 97);
  }
  return data;
}

TEST(LongRecording, TenHoursKeepMarksToTheEnd) {
  const Broadcast b = Schedule();
  ASSERT_GT(b.seconds, 36000.0);
  test::TempDir dir;
  test::WavLayout layout;
  layout.channels = 1;
  layout.bitsPerSample = 8;
  layout.sampleRate = kRate;
  const std::string path = dir.File("ten_hours.wav");
  ASSERT_TRUE(test::WriteBytes(path, test::BuildWav(layout, Samples(b))));

  HeadlessPlatform hp;
  App app;
  InitApp(&app);
  app.settings.sourceMode = kModeTvRadio;
  ASSERT_EQ(OpenSourcePath(&app, hp.platform, path), kHeaderAccepted);
  const uint32_t steps = app.envelope.length;
  ASSERT_EQ(steps, static_cast<uint32_t>(b.seconds * kStepsPerSecond));

  // Every boundary holds one mark, in its silence, in slots 1, 2, ... up to the last one.
  const size_t boundaryCount = b.boundaries.size();
  ASSERT_EQ(boundaryCount, 501u);
  ASSERT_GE(LastMarkSlot(app.cuts), static_cast<int>(boundaryCount));
  for (size_t k = 0; k < boundaryCount; ++k) {
    const uint32_t at = static_cast<uint32_t>(b.boundaries[k] * kStepsPerSecond);
    const uint32_t mark = app.cuts.position[k + 1];
    ASSERT_GE(mark, at) << "boundary " << k;
    ASSERT_LT(mark, at + kBoundarySlackSteps) << "boundary " << k;
  }
  EXPECT_EQ(app.cuts.position[boundaryCount + 1], 0u);
  EXPECT_EQ(app.cuts.position.back(), steps);

  // The plan as the batch command prints it: before the first mark cut, each programme
  // stretch kept, each spot cut but the last one before the last mark (the segment between
  // the last two marks is never a spot), and the tail after the last mark cut.
  const FilePlan plan = CapturePlan(app, path);
  ASSERT_EQ(plan.segments.count, static_cast<int>(boundaryCount) + 1);
  for (int r = 0; r < plan.segments.count; ++r) {
    const Segment& s = plan.segments.segments[r];
    // Segment r runs from boundary r - 1 to boundary r: programme when boundary r begins a
    // break, a spot otherwise.
    bool cut = true;
    if (r >= 1 && r < plan.segments.count - 1) {
      cut = !b.breakStarts[r] && r != plan.segments.count - 2;
    }
    ASSERT_EQ(s.cut, cut) << "segment " << r << " from " << FormatClock(s.start);
  }
  const Segment& last = plan.segments.segments[plan.segments.count - 1];
  EXPECT_LT(last.end - last.start, kTailSeconds * kStepsPerSecond);
  EXPECT_EQ(last.end, steps);
  // Kept: the programme and that one spot, each end off by less than a boundary's slack.
  const int64_t expectedKept =
      static_cast<int64_t>((kCycles * kProgrammeSeconds + kSpotSeconds[3]) * kStepsPerSecond);
  const int64_t kept = static_cast<int64_t>(SegmentSteps(plan.segments, false));
  EXPECT_LT(std::llabs(kept - expectedKept), (kCycles + 1) * int64_t{kBoundarySlackSteps});
  // The text table has a line for every segment.
  const std::string text = FormatPlanText(plan);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, static_cast<size_t>(plan.segments.count) + 3);
}

}  // namespace
}  // namespace spl
