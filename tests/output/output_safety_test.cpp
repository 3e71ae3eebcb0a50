// Output copies the file that was analysed: a source changed since its Open is refused, one
// replaced by another file is still read from the file that was loaded; and a process killed
// while it writes an output leaves nothing of it behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/open_command.h"
#include "output/output.h"
#include "output/segments.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::Sjis;

int Ramp(uint32_t frame, uint16_t channel) {
  return static_cast<int>((frame * 53u + channel * 7001u) % 50000u) - 25000;
}

test::WavLayout Mono8k() {
  test::WavLayout layout;
  layout.sampleRate = 8000;
  layout.channels = 1;
  return layout;
}

// How the source file is changed between its Open and the output.
enum Change : int { kUnchanged, kGrown, kTruncated, kTouched, kRewrittenSameSize, kReplaced };

void ApplyChange(Change change, const std::string& path, const std::vector<uint8_t>& bytes,
                 const FileStamp& loaded) {
  std::vector<uint8_t> other = bytes;
  for (size_t i = 44; i < other.size(); ++i) other[i] = static_cast<uint8_t>(other[i] ^ 0x5A);
  switch (change) {
    case kUnchanged:
      return;
    case kGrown: {
      std::vector<uint8_t> grown = bytes;
      grown.insert(grown.end(), 16, 0);
      ASSERT_TRUE(test::WriteBytes(path, grown));
      return;
    }
    case kTruncated:
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
      return;
    case kTouched:
    case kRewrittenSameSize: {
      if (change == kRewrittenSameSize) {
        ASSERT_TRUE(test::WriteBytes(path, other));
      }
      // A time that differs from the load's whatever the clock's granularity.
      struct timespec times[2];
      times[0].tv_sec = loaded.modifiedSeconds + 5;
      times[0].tv_nsec = 0;
      times[1] = times[0];
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      return;
    }
    case kReplaced: {
      // Another file takes the name; the loaded one lives on while it is held open.
      ASSERT_TRUE(test::WriteBytes(path + ".new", other));
      ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
      return;
    }
  }
}

TEST(OutputOfTheAnalysedFile, ChangedSourceIsRefusedReplacedSourceIsCopiedAsLoaded) {
  const std::string kChanged = Sjis("入力ファイルが読み込み後に変更されたため、出力しませんでした。");
  struct Case {
    const char* id;
    Change change;
    bool refused;
  };
  const Case cases[] = {
      {"unchanged", kUnchanged, false},
      {"grown", kGrown, true},
      {"truncated", kTruncated, true},
      {"modification time only", kTouched, true},
      {"rewritten, same size", kRewrittenSameSize, true},
      {"replaced by another file", kReplaced, false},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + (split ? " split" : " joined"));
      test::TempDir dir;
      std::string path = dir.File("show.wav");
      std::vector<uint8_t> data = test::MakeSamples(Mono8k(), 8000 * 3, Ramp);
      std::vector<uint8_t> bytes = test::BuildWav(Mono8k(), data);
      ASSERT_TRUE(test::WriteBytes(path, bytes));

      HeadlessPlatform hp;
      App app;
      InitApp(&app);
      app.settings.sourceMode = 0;  // no marks: the whole recording is kept
      app.settings.readMode = 0;    // read from disk at output
      ASSERT_EQ(OpenSourcePath(&app, hp.platform, path), kHeaderAccepted);
      ASSERT_EQ(app.source.image, nullptr);
      ApplyChange(c.change, path, bytes, app.source.loadedStamp);
      std::vector<uint8_t> sourceNow = test::ReadBytes(path);

      OutputReport report =
          split ? WriteSplitOutput(app.source, true, app.cuts, app.settings, hp.files, &hp.ui)
                : WriteJoinedOutput(app.source, true, app.cuts, app.settings, hp.files, &hp.ui);
      std::string outName = split ? "show_01.wav" : "show_cutted.wav";
      EXPECT_EQ(test::ReadBytes(path), sourceNow) << "the source is never written";
      if (c.refused) {
        EXPECT_EQ(report.status, kOutputSourceChanged);
        ASSERT_EQ(hp.ui.boxes.size(), 1u);
        EXPECT_EQ(hp.ui.boxes[0].text, kChanged);
        EXPECT_EQ(hp.ui.boxes[0].caption, "Error");
        EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"show.wav"});
      } else {
        ASSERT_EQ(report.status, kOutputWritten);
        EXPECT_TRUE(hp.ui.boxes.empty());
        // The bytes of the file that was analysed, whatever now bears its name.
        std::vector<uint8_t> out = test::ReadBytes(dir.File(outName));
        ASSERT_EQ(out.size(), kOutputHeaderBytes + data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + kOutputHeaderBytes));
      }
      ReleaseSourceFile(&app.source, hp.files);
      EXPECT_EQ(app.source.fileHandle, -1);
    }
  }
}

TEST(OutputOfTheAnalysedFile, LoadedFileMovedToTheOutputNameIsRefused) {
  // show.WAV is loaded, then renamed to show.wav, the joined name of an empty suffix: the
  // output would replace the very file that was loaded.
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::BuildWav(Mono8k(), test::MakeSamples(Mono8k(), 8000, Ramp));
  ASSERT_TRUE(test::WriteBytes(dir.File("show.WAV"), bytes));
  HeadlessPlatform hp;
  App app;
  InitApp(&app);
  app.settings.sourceMode = 0;
  std::memset(app.settings.outputSuffix, 0, sizeof app.settings.outputSuffix);
  ASSERT_EQ(OpenSourcePath(&app, hp.platform, dir.File("show.WAV")), kHeaderAccepted);
  ASSERT_EQ(std::rename(dir.File("show.WAV").c_str(), dir.File("show.wav").c_str()), 0);
  OutputReport report =
      WriteJoinedOutput(app.source, true, app.cuts, app.settings, hp.files, &hp.ui);
  EXPECT_EQ(report.status, kOutputSameAsSource);
  EXPECT_EQ(test::ReadBytes(dir.File("show.wav")), bytes);
  EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"show.wav"});
  ReleaseSourceFile(&app.source, hp.files);
}

TEST(OutputOfTheAnalysedFile, NextOpenClosesTheHeldFile) {
  test::TempDir dir;
  std::vector<uint8_t> bytes = test::BuildWav(Mono8k(), test::MakeSamples(Mono8k(), 8000, Ramp));
  ASSERT_TRUE(test::WriteBytes(dir.File("a.wav"), bytes));
  ASSERT_TRUE(test::WriteBytes(dir.File("b.wav"), bytes));
  HeadlessPlatform hp;
  App app;
  InitApp(&app);
  ASSERT_EQ(OpenSourcePath(&app, hp.platform, dir.File("a.wav")), kHeaderAccepted);
  int first = app.source.fileHandle;
  ASSERT_GE(first, 0);
  uint64_t closesBefore = hp.files.closes;
  ASSERT_EQ(OpenSourcePath(&app, hp.platform, dir.File("b.wav")), kHeaderAccepted);
  EXPECT_EQ(hp.files.closes, closesBefore + 1);
  EXPECT_GE(app.source.fileHandle, 0);
  // A refused file leaves the loaded source and its file as they were.
  ASSERT_TRUE(test::WriteBytes(dir.File("bad.wav"), std::vector<uint8_t>(10, 1)));
  int held = app.source.fileHandle;
  EXPECT_NE(OpenSourcePath(&app, hp.platform, dir.File("bad.wav")), kHeaderAccepted);
  EXPECT_EQ(app.source.fileHandle, held);
  FileStamp stamp;
  EXPECT_TRUE(hp.files.StampOf(held, &stamp));
  ReleaseSourceFile(&app.source, hp.files);
}

// Stops the process in its tracks at the n-th write, copy or flush: tells the parent through
// ready, then waits on a pipe nobody writes to until it is killed.
class FreezeAt : public HeadlessFileOps {
 public:
  FreezeAt(uint64_t n, int ready, int hold) : n_(n), ready_(ready), hold_(hold) {}
  uint64_t points = 0;             // writes, copies and flushes so far
  uint64_t pointsAtFirstRename = 0;  // of them, those before the first file took its name

  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override {
    Point();
    return HeadlessFileOps::WriteAt(handle, offset, buffer, byteCount);
  }
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override {
    Point();
    return HeadlessFileOps::CopyRange(from, fromOffset, to, toOffset, byteCount);
  }
  bool Sync(int handle) override {
    Point();
    return HeadlessFileOps::Sync(handle);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    if (pointsAtFirstRename == 0) pointsAtFirstRename = points;
    return HeadlessFileOps::Rename(from, to);
  }

 private:
  void Point() {
    if (++points != n_) return;
    char byte = 1;
    if (::write(ready_, &byte, 1) != 1) _exit(3);
    ::read(hold_, &byte, 1) == 0 ? _exit(4) : _exit(5);
  }
  uint64_t n_;
  int ready_;
  int hold_;
};

// 32768 Hz stereo: 8 s are 1 MiB, so 24 s are three blocks of the disk copy.
test::WavLayout Stereo32k() {
  test::WavLayout layout;
  layout.sampleRate = 32768;
  layout.channels = 2;
  return layout;
}

TEST(KilledWhileWriting, LeavesOnlyTheEarlierFiles) {
  struct Case {
    const char* id;
    bool split;
    int32_t readMode;  // 0 disk, 1 memory
  };
  const Case cases[] = {{"joined, disk", false, 0}, {"joined, memory", false, 1},
                        {"split, disk", true, 0}};
  const std::vector<uint8_t> earlier = test::BuildWav(Mono8k(), std::vector<uint8_t>(64, 9));
  for (const Case& c : cases) {
    test::TempDir dir;
    {
      PosixFileOps probe;
      int h = probe.CreateUnnamed(dir.path());
      if (h == kUnnamedUnsupported) GTEST_SKIP() << "no unnamed files on this filesystem";
      ASSERT_GE(h, 0);
      probe.Close(h);
    }
    std::string path = dir.File("show.wav");
    std::vector<uint8_t> bytes =
        test::BuildWav(Stereo32k(), test::MakeSamples(Stereo32k(), 32768 * 24, Ramp));
    ASSERT_TRUE(test::WriteBytes(path, bytes));
    std::string earlierName = dir.File(c.split ? "show_01.wav" : "show_cutted.wav");

    HeadlessPlatform hp;
    App app;
    InitApp(&app);
    app.settings.sourceMode = 0;
    app.settings.readMode = c.readMode;
    ASSERT_EQ(OpenSourcePath(&app, hp.platform, path), kHeaderAccepted);
    ASSERT_EQ(app.source.image != nullptr, c.readMode == 1) << c.id;
    // Two kept stretches, so split output writes two files.
    app.cuts.position[1] = 12 * 200;
    app.cuts.cutFlag[1] = 0;

    // A clean run in this process counts the points at which a kill can land.
    FreezeAt counting(0, -1, -1);
    ASSERT_TRUE(test::WriteBytes(earlierName, earlier));
    OutputReport clean =
        c.split ? WriteSplitOutput(app.source, true, app.cuts, app.settings, counting, nullptr)
                : WriteJoinedOutput(app.source, true, app.cuts, app.settings, counting, nullptr);
    ASSERT_EQ(clean.status, kOutputWritten) << c.id;
    ASSERT_GE(counting.points, 3u) << c.id;
    ASSERT_EQ(counting.pointsAtFirstRename == counting.points, !c.split) << c.id;

    for (uint64_t n = 1; n <= counting.points; ++n) {
      std::string label = std::string(c.id) + " point " + std::to_string(n);
      for (const std::string& name : test::ListDir(dir.path()))
        if (name != "show.wav") std::remove(dir.File(name).c_str());
      ASSERT_TRUE(test::WriteBytes(earlierName, earlier));
      int ready[2];
      int hold[2];
      ASSERT_EQ(::pipe(ready), 0);
      ASSERT_EQ(::pipe(hold), 0);
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        FreezeAt freezing(n, ready[1], hold[0]);
        if (c.split) {
          WriteSplitOutput(app.source, true, app.cuts, app.settings, freezing, nullptr);
        } else {
          WriteJoinedOutput(app.source, true, app.cuts, app.settings, freezing, nullptr);
        }
        _exit(0);  // the point was never reached
      }
      ::close(ready[1]);
      ::close(hold[0]);
      char byte = 0;
      ssize_t got = ::read(ready[0], &byte, 1);
      ::kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ::close(ready[0]);
      ::close(hold[1]);
      ASSERT_EQ(got, 1) << label << ": the writer never reached the point";
      ASSERT_TRUE(WIFSIGNALED(status)) << label;
      std::vector<std::string> expected = {"show.wav", c.split ? "show_01.wav" : "show_cutted.wav"};
      if (n > counting.pointsAtFirstRename) {
        // Killed while the second file was written: the first is whole in its place.
        EXPECT_EQ(test::ListDir(dir.path()), expected) << label;
        continue;
      }
      EXPECT_EQ(test::ListDir(dir.path()), expected) << label;
      EXPECT_EQ(test::ReadBytes(earlierName), earlier) << label;
    }
    EXPECT_EQ(test::ReadBytes(path), bytes) << c.id;
    ReleaseSourceFile(&app.source, hp.files);
  }
}

}  // namespace
}  // namespace spl
