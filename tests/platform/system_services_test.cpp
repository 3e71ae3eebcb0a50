// The room the cgroup's memory limits leave, read from a made-up cgroup tree.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_services.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

// The test builds a small cgroup tree on disk for each case and checks the room CgroupMemoryRoom
// finds in it. A table gives the text of the process's own cgroup file and the limit and usage
// files; the loop writes them into a fresh directory, then asks for the room. UINT64_MAX stands
// for no limit.
struct CgroupFile {
  std::string path;  // under the tree's root
  std::string text;
};

struct CgroupCase {
  const char* id;
  std::string self;                // the text of /proc/self/cgroup
  std::vector<CgroupFile> files;   // memory.max and memory.current files of the tree
  uint64_t room;
};

// In parent_tighter the cgroup leaves 1000 - 400 = 600 and its parent 900 - 800 = 100, so 100
// wins. Usage above the limit gives 0 instead of wrapping, and a limit with no usage file counts
// in full.
TEST(CgroupMemoryRoom, LeastRoomOfTheCgroupAndItsAncestors) {
  const uint64_t kNone = UINT64_MAX;
  const CgroupCase cases[] = {
      {"no_cgroup_v2_line", "1:memory:/a\n", {{"/memory.max", "100\n"}}, 100},
      {"no_limit_anywhere", "0::/a/b\n", {{"/a/b/memory.max", "max\n"}, {"/a/memory.max", "max\n"}}, kNone},
      {"own_limit", "0::/a/b\n", {{"/a/b/memory.max", "1000\n"}, {"/a/b/memory.current", "400\n"}}, 600},
      {"parent_tighter", "0::/a/b\n",
       {{"/a/b/memory.max", "1000\n"}, {"/a/b/memory.current", "400\n"},
        {"/a/memory.max", "900\n"}, {"/a/memory.current", "800\n"}}, 100},
      {"container_root", "0::/\n", {{"/memory.max", "5000\n"}, {"/memory.current", "1000\n"}}, 4000},
      {"over_the_limit", "0::/a\n", {{"/a/memory.max", "10\n"}, {"/a/memory.current", "20\n"}}, 0},
      {"no_current_file", "0::/a\n", {{"/a/memory.max", "70\n"}}, 70},
      {"no_self_file", "", {}, kNone},
  };
  for (const CgroupCase& c : cases) {
    test::TempDir dir;
    std::string root = dir.File("cg");
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/a").c_str(), 0755);
    ::mkdir((root + "/a/b").c_str(), 0755);
    for (const CgroupFile& f : c.files) {
      ASSERT_TRUE(test::WriteBytes(root + f.path, std::vector<uint8_t>(f.text.begin(), f.text.end())));
    }
    std::string self = dir.File("self");
    // An empty text leaves the file uncreated, which is how no_self_file gets its missing path.
    if (!c.self.empty()) {
      ASSERT_TRUE(test::WriteBytes(self, std::vector<uint8_t>(c.self.begin(), c.self.end())));
    }
    EXPECT_EQ(CgroupMemoryRoom(root, self), c.room) << c.id;
  }
}

}  // namespace
}  // namespace spl
