// spotlift-cut stopped by SIGINT or SIGTERM while it loads or writes: it ends by itself with
// 130 or 143, leaves no temporary file, and an earlier output of the same name is still whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/wav_builder.h"

namespace spl {
namespace {

struct InterruptCase {
  const char* id;
  int signal;
  int stoppedStatus;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.id; }

// A long recording as a sparse file: long enough to load or write that the signal surely
// arrives meanwhile, yet it takes no room on the disk.
bool WriteLongSparseSource(const std::string& path, uint32_t dataSize = 1500u * 1000 * 1000,
                           const test::WavLayout& layout = test::WavLayout{}) {
  std::vector<uint8_t> header = test::BuildWav(layout, {});
  uint32_t riff = dataSize + 36;
  std::memcpy(&header[4], &riff, 4);
  std::memcpy(&header[40], &dataSize, 4);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, header.data(), 44) == 44 && ::ftruncate(fd, 44 + off_t{dataSize}) == 0;
  return ::close(fd) == 0 && ok;
}

// The output is under way: a temporary file is named in the folder, or the process holds an
// unnamed file of the folder open (its descriptor reads "<dir>/#<inode> (deleted)").
bool OutputUnderWay(pid_t pid, const std::string& dir) {
  for (const std::string& name : test::ListDir(dir))
    if (name.find(".part-") != std::string::npos) return true;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : test::ListDir(fds)) {
    char target[4096];
    ssize_t n = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string link(target, static_cast<size_t>(n));
    if (link.rfind(dir + "/#", 0) == 0) return true;
  }
  return false;
}

class Interrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupt, LeavesNoTemporaryFileAndKeepsTheEarlierOutput) {
  const InterruptCase& c = GetParam();
  test::TempDir dir;
  std::string source = dir.File("show.wav");
  if (!WriteLongSparseSource(source)) GTEST_SKIP() << "cannot make a sparse file here";
  test::WavLayout layout;
  std::vector<uint8_t> earlier = test::BuildWav(layout, std::vector<uint8_t>(4000, 7));
  std::string output = dir.File("show_cutted.wav");
  ASSERT_TRUE(test::WriteBytes(output, earlier));

  std::string program = std::string(SPOTLIFT_BINARY_DIR) + "/spotlift-cut";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "--quiet", "--mode", "manual", "--read", "disk",
          source.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the output is being written (its temporary file exists), then stop it.
  bool writing = false;
  for (int i = 0; i < 60000 && !writing; ++i) {
    writing = OutputUnderWay(pid, dir.path());
    if (!writing) usleep(1000);
  }
  kill(pid, c.signal);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(writing) << "the output never started";
  ASSERT_TRUE(WIFEXITED(status)) << "the command must stop by itself, not die of the signal";
  EXPECT_EQ(WEXITSTATUS(status), c.stoppedStatus);
  EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"show.wav", "show_cutted.wav"}));
  EXPECT_EQ(test::ReadBytes(output), earlier) << "the earlier output must stay as it was";
}

// Bytes the process has read so far (rchar of /proc/PID/io), or -1.
long long BytesRead(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (!f) return -1;
  long long rchar = -1;
  if (std::fscanf(f, "rchar: %lld", &rchar) != 1) rchar = -1;
  std::fclose(f);
  return rchar;
}

// Waits up to limitMs for the child to end; false (and the child killed) when it did not.
bool WaitAtMost(pid_t pid, int limitMs, int* status) {
  for (int waited = 0; waited <= limitMs; ++waited) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// A stop before anything is written: while the blocks are read, or while a long analysis
// runs after them.
struct EarlyStopCase {
  const char* id;
  int signal;
  int stoppedStatus;
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  uint32_t dataSize;                // of the sparse recording
  std::vector<const char*> options;
  bool loaded;                      // the signal comes once every block was read
};

void PrintTo(const EarlyStopCase& c, std::ostream* os) { *os << c.id; }

class EarlyStop : public ::testing::TestWithParam<EarlyStopCase> {};

// Starts the command on the case's recording and waits until its reading got as far as the
// case asks: some blocks read (loading), or every byte read and the reading stopped for 20 ms
// (analysing; the output has not begun). Returns the child, or -1 when it never got there.
pid_t StartAndReach(const EarlyStopCase& c, const std::string& source) {
  std::string program = std::string(SPOTLIFT_BINARY_DIR) + "/spotlift-cut";
  std::vector<const char*> argv = {program.c_str(), "--quiet", "--read", "disk"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(source.c_str());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  long long wanted = c.loaded ? static_cast<long long>(c.dataSize) : 8 << 20;
  long long last = -1;
  int still = 0;
  for (int i = 0; i < 60000; ++i) {
    long long read = BytesRead(pid);
    still = read == last ? still + 1 : 0;
    last = read;
    if (read >= wanted && (!c.loaded || still >= 20)) return pid;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

long long MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
      .count();
}

TEST_P(EarlyStop, EndsWithinHalfASecondLeavingNothing) {
  const EarlyStopCase& c = GetParam();
  test::TempDir dir;
  std::string source = dir.File("show.wav");
  test::WavLayout layout;
  layout.sampleRate = c.rate;
  layout.channels = c.channels;
  layout.bitsPerSample = c.bits;
  if (!WriteLongSparseSource(source, c.dataSize, layout)) GTEST_SKIP() << "no sparse file here";

  // The stop has to come well before the work would have ended by itself. The command aims at
  // half a second. While loading, the four billion bytes left take seconds, so one second
  // leaves room for a loaded machine; after the last block the analysis alone is left, so the
  // bound is half the time the same run needs from the same point when nobody stops it.
  long long boundMs = 1000;
  if (c.loaded) {
    test::TempDir refDir;
    std::string refSource = refDir.File("show.wav");
    ASSERT_TRUE(WriteLongSparseSource(refSource, c.dataSize, layout));
    pid_t ref = StartAndReach(c, refSource);
    ASSERT_GE(ref, 0) << c.id << ": the reading never got there";
    auto from = std::chrono::steady_clock::now();
    int refStatus = 0;
    ASSERT_TRUE(WaitAtMost(ref, 60000, &refStatus)) << c.id;
    boundMs = std::max<long long>(500, MsSince(from) / 2);
  }

  pid_t pid = StartAndReach(c, source);
  ASSERT_GE(pid, 0) << c.id << ": the reading never got there";
  bool writing = OutputUnderWay(pid, dir.path());
  auto sent = std::chrono::steady_clock::now();
  kill(pid, c.signal);
  int status = 0;
  bool ended = WaitAtMost(pid, 5000, &status);
  long long tookMs = MsSince(sent);
  ASSERT_FALSE(writing) << c.id << ": the analysis ended before the signal";
  ASSERT_TRUE(ended) << c.id << ": the command did not stop";
  EXPECT_LE(tookMs, boundMs) << c.id;
  ASSERT_TRUE(WIFEXITED(status)) << c.id << ": the command must stop by itself";
  EXPECT_EQ(WEXITSTATUS(status), c.stoppedStatus) << c.id;
  EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"show.wav"}) << c.id;
}

// Four billion bytes take seconds to read even from a sparse file; ten hours of silence keep
// the precise detector busy for about a second after the last block.
const EarlyStopCase kEarlyStopCases[] = {
    {"loading_sigint", SIGINT, 130, 44100, 2, 16, 4000u * 1000 * 1000, {"--mode", "manual"}, false},
    {"loading_sigterm", SIGTERM, 143, 44100, 2, 16, 4000u * 1000 * 1000, {"--mode", "manual"}, false},
    {"analysing_sigint", SIGINT, 130, 8000, 1, 8, 8000u * 36000, {"--detector", "precise"}, true},
    {"analysing_sigterm", SIGTERM, 143, 8000, 1, 8, 8000u * 36000, {"--detector", "precise"}, true},
};
INSTANTIATE_TEST_SUITE_P(Cli, EarlyStop, ::testing::ValuesIn(kEarlyStopCases),
                         [](const auto& info) { return std::string(info.param.id); });

INSTANTIATE_TEST_SUITE_P(
    Cli, Interrupt,
    ::testing::Values(InterruptCase{"sigint", SIGINT, 130}, InterruptCase{"sigterm", SIGTERM, 143}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace spl
