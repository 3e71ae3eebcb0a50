// spotlift-cut stopped by SIGINT or SIGTERM while it writes an output: it ends with 130 or
// 143, leaves no temporary file, and an earlier output of the same name is still whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

// A 1.5 GB recording as a sparse file: long enough to write that the signal surely arrives
// while the output is being written, yet it takes no room on the disk.
bool WriteLongSparseSource(const std::string& path) {
  test::WavLayout layout;
  std::vector<uint8_t> header = test::BuildWav(layout, {});
  uint32_t dataSize = 1500u * 1000 * 1000;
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

INSTANTIATE_TEST_SUITE_P(
    Cli, Interrupt,
    ::testing::Values(InterruptCase{"sigint", SIGINT, 130}, InterruptCase{"sigterm", SIGTERM, 143}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace spl
