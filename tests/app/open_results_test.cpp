// An Open's refusal is a result: the Document's Open road returns it and shows nothing; the
// window shows its message from the table of results, the batch command prints it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/open_command.h"
#include "doc/open_source.h"
#include "platform/headless/headless.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

TEST(OpenResults, TheCoreReturnsTheRefusalAndTheWindowShowsIt) {
  struct Case {
    const char* id;
    std::vector<uint8_t> bytes;
    Result expected;
  };
  test::WavLayout layout;
  std::vector<uint8_t> empty = test::BuildWav(layout, {});
  std::vector<uint8_t> notWave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
  const Case cases[] = {
      {"notRiff", notWave, kResultNotRiff},
      {"empty", empty, kResultEmpty},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::string path = dir.File("refused.wav");
    ASSERT_TRUE(test::WriteBytes(path, c.bytes)) << c.id;

    HeadlessPlatform core;
    Document doc;
    InitDocument(&doc);
    EXPECT_EQ(OpenDocumentSource(&doc, core.platform, path), c.expected) << c.id;
    EXPECT_TRUE(core.ui.boxes.empty()) << c.id;

    HeadlessPlatform window;
    App app;
    InitApp(&app);
    EXPECT_EQ(OpenSourcePath(&app, window.platform, path), c.expected) << c.id;
    ASSERT_EQ(window.ui.boxes.size(), 1u) << c.id;
    EXPECT_EQ(window.ui.boxes[0].text, ResultMessageSjis(c.expected) + "\n" + path) << c.id;
    EXPECT_EQ(window.ui.boxes[0].caption, ResultCaptionSjis(c.expected)) << c.id;
  }
}

}  // namespace
}  // namespace spl
