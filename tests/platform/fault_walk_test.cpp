// Walks an injected file fault over every file operation of an Open (disk and memory read
// modes), a joined output and a split output, with output files unnamed and with named
// temporary files, and checks after each run that nothing was lost: the source is
// byte-identical, no temporary or incomplete file is left, every file left is a whole WAV,
// an earlier output stays as it was unless it was replaced whole, and a failed write was
// reported.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "app/open_command.h"
#include "output/output.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::Sjis;

const char* const kWriteFailed = "ファイルの書き込みに失敗しました。";

struct Fixture {
  test::TempDir dir;
  std::string source;
  std::vector<uint8_t> sourceBytes;

  Fixture() {
    test::WavLayout layout;
    layout.sampleRate = 8000;
    layout.channels = 1;
    std::vector<uint8_t> data = test::MakeProgramme(layout, 200.0, {});
    sourceBytes = test::BuildWav(layout, data);
    source = dir.File("show.wav");
    test::WriteBytes(source, sourceBytes);
  }
};

enum FaultKind {
  kOpenRead,
  kCreate,
  kRead,
  kShortRead,
  kWrite,
  kClose,
  kRename,
  kStamp,
  kSync,
  kSyncFolder,
  kCreateUnnamed,
  kLink,
  kKindCount
};
const char* const kKindNames[] = {"openRead", "create", "read",       "shortRead",
                                  "write",    "close",  "rename",     "stamp",
                                  "sync",     "syncFolder", "createUnnamed", "link"};
static_assert(std::size(kKindNames) == kKindCount);

// Calls that only output makes: a fault in one of them fails the output.
bool OutputOnly(int kind) {
  return kind == kCreate || kind == kWrite || kind == kRename || kind == kSync ||
         kind == kSyncFolder || kind == kCreateUnnamed || kind == kLink;
}

uint64_t* FaultField(FaultPlan* plan, int kind) {
  switch (kind) {
    case kOpenRead: return &plan->failOpenRead;
    case kCreate: return &plan->failCreate;
    case kRead: return &plan->failRead;
    case kShortRead: return &plan->shortRead;
    case kWrite: return &plan->failWrite;
    case kClose: return &plan->failClose;
    case kRename: return &plan->failRename;
    case kStamp: return &plan->failStamp;
    case kSync: return &plan->failSync;
    case kSyncFolder: return &plan->failSyncFolder;
    case kCreateUnnamed: return &plan->failCreateUnnamed;
    default: return &plan->failLink;
  }
}

uint64_t CallCount(const HeadlessFileOps& files, int kind) {
  switch (kind) {
    case kOpenRead: return files.openReads;
    case kCreate: return files.creates;
    case kRead: case kShortRead: return files.reads;
    case kWrite: return files.writes;
    case kClose: return files.closes;
    case kRename: return files.renames;
    case kStamp: return files.stamps;
    case kSync: return files.syncs;
    case kSyncFolder: return files.folderSyncs;
    case kCreateUnnamed: return files.unnamedCreates;
    default: return files.links;
  }
}

// The kinds of call a run can fail in: unnamed output files are made and linked, named ones
// created (CreateUnnamed is asked there too, and answers "unsupported" whatever the plan).
bool KindUsed(int kind, bool unnamed) {
  if (kind == kCreate) return !unnamed;
  if (kind == kLink || kind == kCreateUnnamed) return unnamed;
  return true;
}

struct RunResult {
  HeaderStatus open = kHeaderAccepted;
  OutputStatus joined = kOutputWritten;
  OutputStatus split = kOutputWritten;
  std::vector<MessageBoxRecord> boxes;
};

// An earlier joined output: a whole WAV that the run replaces only by a whole file.
std::vector<uint8_t> EarlierJoined() {
  test::WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  return test::BuildWav(layout, std::vector<uint8_t>(100, 0x55));
}

RunResult RunOnce(const Fixture& f, int32_t readMode, HeadlessPlatform* hp) {
  EXPECT_TRUE(test::WriteBytes(f.dir.File("show_cutted.wav"), EarlierJoined()));
  App app;
  InitApp(&app);
  app.settings.readMode = readMode;
  app.settings.sourceMode = 0;  // the plan below is set by hand
  RunResult r;
  r.open = OpenSourcePath(&app, hp->platform, f.source);
  if (r.open == kHeaderAccepted) {
    // Five marks; the second and fourth stretches cut: four kept stretches.
    const uint32_t marks[] = {20 * 200, 50 * 200, 80 * 200, 110 * 200, 140 * 200};
    for (int i = 0; i < 5; ++i) app.cuts.position[i + 1] = marks[i];
    app.cuts.cutFlag[1] = 1;
    app.cuts.cutFlag[3] = 1;
    r.joined = WriteJoinedOutput(app.source, app.envelope.present, app.cuts, app.settings,
                                 hp->files, &hp->ui).status;
    r.split = WriteSplitOutput(app.source, app.envelope.present, app.cuts, app.settings,
                               hp->files, &hp->ui).status;
  } else {
    r.joined = kOutputNothingLoaded;
    r.split = kOutputNothingLoaded;
  }
  ReleaseSourceFile(&app.source, hp->files);
  r.boxes = hp->ui.boxes;
  return r;
}

// Every file in the folder is the source or a final output name, and each output is a
// whole WAV whose header sizes match the file.
void ExpectFolderSound(const Fixture& f, const std::string& label) {
  EXPECT_EQ(test::ReadBytes(f.source), f.sourceBytes) << label << ": source changed";
  for (const std::string& name : test::ListDir(f.dir.path())) {
    if (name == "show.wav") continue;
    bool finalName = name == "show_cutted.wav" ||
                     (name.size() == 11 && name.rfind("show_", 0) == 0 &&
                      name.substr(7) == ".wav");
    EXPECT_TRUE(finalName) << label << ": stray file " << name;
    std::vector<uint8_t> bytes = test::ReadBytes(f.dir.File(name));
    ASSERT_GE(bytes.size(), 44u) << label << ": " << name;
    EXPECT_EQ(test::U32At(bytes, 4), bytes.size() - 8) << label << ": " << name;
    EXPECT_EQ(test::U32At(bytes, 40), bytes.size() - 44) << label << ": " << name;
  }
}

void RemoveOutputs(const Fixture& f) {
  for (const std::string& name : test::ListDir(f.dir.path()))
    if (name != "show.wav") std::remove(f.dir.File(name).c_str());
}

TEST(FaultWalk, EveryFileOperationOfOpenAndOutputFailsSafely) {
  Fixture f;
  for (bool unnamed : {true, false}) {
    for (int32_t readMode : {0, 1}) {
      std::string config = std::string(unnamed ? "unnamed" : "named") + " readMode " +
                           std::to_string(readMode);
      // A clean run tells how many calls of each kind there are.
      HeadlessPlatform clean;
      clean.files.faults.unnamedUnsupported = !unnamed;
      RunResult cleanResult = RunOnce(f, readMode, &clean);
      ASSERT_EQ(cleanResult.open, kHeaderAccepted) << config;
      ASSERT_EQ(cleanResult.joined, kOutputWritten) << config;
      ASSERT_EQ(cleanResult.split, kOutputWritten) << config;
      ASSERT_TRUE(cleanResult.boxes.empty()) << config;
      std::set<std::string> cleanFiles;
      for (const std::string& name : test::ListDir(f.dir.path())) cleanFiles.insert(name);
      ASSERT_GE(cleanFiles.size(), 3u) << "the fixture should give a joined and split files";
      uint64_t calls[kKindCount];
      for (int k = 0; k < kKindCount; ++k) calls[k] = CallCount(clean.files, k);
      RemoveOutputs(f);

      for (int kind = 0; kind < kKindCount; ++kind) {
        if (!KindUsed(kind, unnamed)) continue;
        ASSERT_GT(calls[kind], 0u) << config << " " << kKindNames[kind];
        for (uint64_t n = 1; n <= calls[kind]; ++n) {
          std::string label = config + " " + kKindNames[kind] + " #" + std::to_string(n);
          HeadlessPlatform hp;
          hp.files.faults.unnamedUnsupported = !unnamed;
          *FaultField(&hp.files.faults, kind) = n;
          RunResult r = RunOnce(f, readMode, &hp);
          ExpectFolderSound(f, label);
          bool outputFailed = r.joined == kOutputWriteFailed || r.split == kOutputWriteFailed;
          if (OutputOnly(kind)) {
            EXPECT_TRUE(outputFailed) << label;
          }
          // Only a failed flush of the folder comes after the rename over the earlier file.
          if (r.joined != kOutputWritten && kind != kSyncFolder) {
            EXPECT_EQ(test::ReadBytes(f.dir.File("show_cutted.wav")), EarlierJoined()) << label;
          }
          if (outputFailed) {
            ASSERT_FALSE(r.boxes.empty()) << label;
            EXPECT_EQ(r.boxes.back().text, Sjis(kWriteFailed)) << label;
            EXPECT_EQ(r.boxes.back().caption, "Error") << label;
          }
          if (r.open != kHeaderAccepted) {
            ASSERT_FALSE(r.boxes.empty()) << label << ": a refused open shows its message";
          }
          RemoveOutputs(f);
        }
      }
    }
  }
}

}  // namespace
}  // namespace spl
