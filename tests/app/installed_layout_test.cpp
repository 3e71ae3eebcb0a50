// Where the window finds its picture and manual and keeps config.cfg: beside the program in a
// build or unpacked folder, under share/spotlift and XDG_CONFIG_HOME when installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/settings_menu.h"
#include "doc/settings.h"
#include "platform/program_files.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::WindowFixture;

void MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  ::mkdir(path.c_str(), 0755);
}

void PutPicture(const std::string& dataDir) {
  MakeDirs(dataDir + "/img");
  ASSERT_TRUE(test::WriteBytes(dataDir + "/img/01.bmp", test::BuildBmp(test::BmpLayout{})));
}

struct LayoutCase {
  const char* id;
  const char* programDir;      // under the temporary folder
  const char* pictureDirs[2];  // folders holding img/01.bmp, under the temporary folder
  const char* expectedData;    // where the files are taken from
  bool installed;
};

const LayoutCase kLayoutCases[] = {
    {"build_folder", "/build", {"/build", nullptr}, "/build", false},
    {"installed_prefix", "/usr/bin", {"/usr/share/spotlift", nullptr}, "/usr/share/spotlift", true},
    {"moved_prefix", "/opt/x/bin", {"/opt/x/share/spotlift", nullptr}, "/opt/x/share/spotlift", true},
    {"beside_wins", "/usr/bin", {"/usr/bin", "/usr/share/spotlift"}, "/usr/bin", false},
    {"configured_prefix", "/elsewhere/bin", {"/cfg/share/spotlift", nullptr}, "/cfg/share/spotlift", true},
    {"not_a_bin_folder", "/usr/libexec", {"/usr/share/spotlift", nullptr}, "/usr/libexec", false},
    {"nothing_found", "/usr/bin", {nullptr, nullptr}, "/usr/bin", false},
};

TEST(InstalledLayout, FilesAreFoundBesideTheProgramThenInItsPrefix) {
  for (const LayoutCase& c : kLayoutCases) {
    test::TempDir temp;
    std::string root = temp.path();
    MakeDirs(root + c.programDir);
    for (const char* dir : c.pictureDirs) {
      if (dir) PutPicture(root + dir);
    }
    ProgramFiles found = LocateProgramFilesIn(root + c.programDir, "bin", "share/spotlift",
                                              root + "/cfg/share/spotlift");
    EXPECT_EQ(found.dataDir, root + c.expectedData) << c.id;
    EXPECT_EQ(found.installed, c.installed) << c.id;
  }
}

// The window as installed: picture and manual from share/spotlift, config.cfg written to
// XDG_CONFIG_HOME and read from there, nothing written into the program's folder.
TEST(InstalledLayout, InstalledWindowUsesShareAndXdg) {
  WindowFixture f(false);
  std::string prefix = f.temp.path() + "/usr";
  f.programDir = prefix + "/bin";
  MakeDirs(f.programDir);
  PutPicture(prefix + "/share/spotlift");
  ASSERT_TRUE(test::WriteBytes(prefix + "/share/spotlift/manual.htm", {'<', 'p', '>'}));
  ASSERT_EQ(f.Create(), kCreated);
  f.Command(1020);
  ASSERT_EQ(f.hp.ui.shellOpened.size(), 1u);
  EXPECT_EQ(f.hp.ui.shellOpened[0], prefix + "/share/spotlift/manual.htm");

  f.Command(kCmdModeStreaming);
  f.Send(kMsgClose);
  const std::string xdg = f.temp.path() + "/xdg/spotlift/config.cfg";
  EXPECT_TRUE(test::FileExists(xdg));
  EXPECT_FALSE(test::FileExists(f.ConfigFile())) << "the program's folder is writable here";
  EXPECT_EQ(ConfigPath(f.programDir, false), xdg);

  WindowFixture again(false);
  ::setenv("XDG_CONFIG_HOME", (f.temp.path() + "/xdg").c_str(), 1);  // the first one's
  again.programDir = f.programDir;
  ASSERT_EQ(again.Create(), kCreated);
  EXPECT_EQ(again.app->settings.sourceMode, 2) << "read back from XDG_CONFIG_HOME";
}

// A build folder keeps config.cfg beside the program as before.
TEST(InstalledLayout, BuildFolderKeepsConfigBesideItself) {
  WindowFixture f;
  ASSERT_EQ(f.Create(), kCreated);
  f.Send(kMsgClose);
  EXPECT_TRUE(test::FileExists(f.ConfigFile()));
  EXPECT_FALSE(test::FileExists(f.temp.path() + "/xdg/spotlift/config.cfg"));
}

}  // namespace
}  // namespace spl
