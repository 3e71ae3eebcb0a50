// Walks an injected file fault over every file operation of opening a compressed recording
// and writing it back by stream copy (joined, then split), with unnamed and with named
// temporary files: the source stays as it was, no temporary or incomplete file is left,
// every file left reads back whole, and each failure is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/open_command.h"
#include "output/output.h"
#include "platform/headless/headless.h"
#include "tests/support/media_builder.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

struct Fixture {
  test::TempDir dir;
  std::string source;
  std::vector<uint8_t> sourceBytes;

  Fixture() {
    test::MediaFixture mp3;
    mp3.container = "mp3";
    mp3.audioCodec = "libmp3lame";
    source = dir.File("show.mp3");
    std::string error;
    EXPECT_TRUE(test::EncodeMediaFile(source, mp3, test::ProgrammeSamples(44100, 1, 20, {}, 0), 1, 44100, &error))
        << error;
    sourceBytes = test::ReadBytes(source);
  }
};

struct RunResult {
  HeaderStatus open = kHeaderAccepted;
  OutputStatus joined = kOutputNothingLoaded;
  OutputStatus split = kOutputNothingLoaded;
  std::vector<MessageBoxRecord> boxes;   // shown by the Open
  std::vector<std::string> outputBoxes;  // the window's texts of the outputs' results
};

RunResult RunOnce(const Fixture& f, HeadlessPlatform* hp) {
  App app;
  InitApp(&app);
  app.settings.sourceMode = 0;  // the plan below is set by hand
  RunResult r;
  r.open = OpenSourcePath(&app, hp->platform, f.source);
  if (r.open == kHeaderAccepted) {
    const uint32_t marks[] = {5 * 200, 10 * 200, 15 * 200};
    for (int i = 0; i < 3; ++i) app.cuts.position[i + 1] = marks[i];
    app.cuts.cutFlag[1] = 1;  // kept 0-5 s, 10-15 s and 15-20 s
    OutputReport joined =
        WriteJoinedOutput(app.source, app.envelope.present, app.cuts, app.settings, hp->files, &hp->ui);
    OutputReport split =
        WriteSplitOutput(app.source, app.envelope.present, app.cuts, app.settings, hp->files, &hp->ui);
    r.joined = joined.status;
    r.split = split.status;
    // What the window shows of each output's result.
    for (const OutputReport& report : {joined, split}) {
      std::string text = OutputMessageSjis(report);
      if (!text.empty()) r.outputBoxes.push_back(text);
    }
  }
  ReleaseSourceFile(&app.source, hp->files);
  r.boxes = hp->ui.boxes;
  return r;
}

// Packets of each file a clean run leaves, by name.
std::map<std::string, size_t> Outputs(const Fixture& f, const std::string& label) {
  std::map<std::string, size_t> packets;
  EXPECT_EQ(test::ReadBytes(f.source), f.sourceBytes) << label << ": the source changed";
  for (const std::string& name : test::ListDir(f.dir.path())) {
    if (name == "show.mp3") continue;
    test::FileInfo info;
    std::string error;
    EXPECT_TRUE(test::ReadMediaFile(f.dir.File(name), &info, &error)) << label << ": " << name << " " << error;
    packets[name] = info.packets.size();
  }
  return packets;
}

void RemoveOutputs(const Fixture& f) {
  for (const std::string& name : test::ListDir(f.dir.path()))
    if (name != "show.mp3") std::remove(f.dir.File(name).c_str());
}

struct Kind {
  const char* name;
  uint64_t FaultPlan::*field;
  std::atomic<uint64_t> HeadlessFileOps::*count;
  bool outputOnly;  // a fault here can only fail the output
};

TEST(MediaFaultWalk, EveryFileOperationOfOpenAndStreamCopyFailsSafely) {
  Fixture f;
  const Kind kinds[] = {
      {"openRead", &FaultPlan::failOpenRead, &HeadlessFileOps::openReads, false},
      {"read", &FaultPlan::failRead, &HeadlessFileOps::reads, false},
      {"create", &FaultPlan::failCreate, &HeadlessFileOps::creates, true},
      {"write", &FaultPlan::failWrite, &HeadlessFileOps::writes, true},
      {"close", &FaultPlan::failClose, &HeadlessFileOps::closes, false},
      {"rename", &FaultPlan::failRename, &HeadlessFileOps::renames, true},
      {"sync", &FaultPlan::failSync, &HeadlessFileOps::syncs, true},
      {"createUnnamed", &FaultPlan::failCreateUnnamed, &HeadlessFileOps::unnamedCreates, true},
      {"link", &FaultPlan::failLink, &HeadlessFileOps::links, true},
  };
  for (bool unnamed : {true, false}) {
    std::string config = unnamed ? "unnamed" : "named";
    HeadlessPlatform clean;
    clean.files.faults.unnamedUnsupported = !unnamed;
    RunResult cleanRun = RunOnce(f, &clean);
    ASSERT_EQ(cleanRun.open, kHeaderAccepted) << config;
    ASSERT_EQ(cleanRun.joined, kOutputWritten) << config;
    ASSERT_EQ(cleanRun.split, kOutputWritten) << config;
    std::map<std::string, size_t> whole = Outputs(f, config);
    ASSERT_EQ(whole.size(), 4u) << config << ": a joined and three split files";
    RemoveOutputs(f);
    for (const Kind& kind : kinds) {
      uint64_t calls = (clean.files.*kind.count).load();
      if ((kind.field == &FaultPlan::failCreate && unnamed) ||
          ((kind.field == &FaultPlan::failCreateUnnamed || kind.field == &FaultPlan::failLink) && !unnamed)) {
        continue;
      }
      ASSERT_GT(calls, 0u) << config << " " << kind.name;
      for (uint64_t n = 1; n <= calls; ++n) {
        std::string label = config + " " + kind.name + " #" + std::to_string(n);
        HeadlessPlatform hp;
        hp.files.faults.unnamedUnsupported = !unnamed;
        hp.files.faults.*kind.field = n;
        RunResult r = RunOnce(f, &hp);
        // Whatever is left is whole: the same packets as the clean run's file of that name.
        for (const auto& [name, packets] : Outputs(f, label)) {
          ASSERT_TRUE(whole.count(name)) << label << ": stray file " << name;
          EXPECT_EQ(packets, whole[name]) << label << ": " << name << " is not whole";
        }
        bool failed = r.joined == kOutputWriteFailed || r.split == kOutputWriteFailed;
        if (kind.outputOnly) {
          EXPECT_TRUE(failed) << label;
        }
        if (failed) {
          EXPECT_FALSE(r.outputBoxes.empty()) << label << ": nothing was reported";
          EXPECT_TRUE(r.boxes.empty()) << label << ": the output itself shows nothing";
        }
        if (r.open != kHeaderAccepted) {
          EXPECT_FALSE(r.boxes.empty()) << label << ": nothing was reported";
        }
        RemoveOutputs(f);
      }
    }
  }
}

}  // namespace
}  // namespace spl
