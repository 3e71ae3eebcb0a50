// The table of results: every result has its row, the ones a user is told of have a message
// and a caption, and the Shift-JIS forms are exactly the bytes the message boxes show.
#include <gtest/gtest.h>

#include <string>

#include "platform/language.h"
#include "platform/results.h"
#include "platform/text_encoding.h"

namespace spl {
namespace {

TEST(Results, TheResultsThatTellTheUserHaveAMessageAndACaption) {
  for (int i = 0; i < kResultCount; ++i) {
    const Result r = static_cast<Result>(i);
    const bool silent = r == kResultOk || r == kResultNothingLoaded || r == kResultInterrupted;
    EXPECT_EQ(ResultHasMessage(r), !silent) << i;
    EXPECT_EQ(std::string(ResultCaptionUtf8(r)).empty(), silent) << i;
    // The Shift-JIS form reads back as the UTF-8 text: nothing was lost in the conversion.
    EXPECT_EQ(SjisToUtf8(ResultMessageSjis(r)), ResultMessageUtf8(r)) << i;
    EXPECT_EQ(ResultMessageSjis(r).find('?'), std::string::npos) << i;
  }
  EXPECT_TRUE(ResultMessageSjis(kResultCount).empty());
  EXPECT_TRUE(ResultMessageSjis(static_cast<Result>(-1)).empty());
  EXPECT_STREQ(ResultCaptionUtf8(kResultCount), "");
}

// Every result the user is told of reads in both languages: the English text is its own (not
// the Japanese left in place), plain ASCII, and the Shift-JIS form of each language is the
// one the current language picks.
TEST(Results, EveryMessageHasItsEnglishText) {
  for (int i = 0; i < kResultCount; ++i) {
    const Result r = static_cast<Result>(i);
    SetCurrentLanguage(kLanguageJapanese);
    const std::string japanese = ResultMessageUtf8(r);
    const std::string japaneseSjis = ResultMessageSjis(r);
    SetCurrentLanguage(kLanguageEnglish);
    const std::string english = ResultMessageUtf8(r);
    const std::string englishSjis = ResultMessageSjis(r);
    const std::string englishCaption = ResultCaptionUtf8(r);
    SetCurrentLanguage(kLanguageJapanese);
    EXPECT_EQ(english.empty(), japanese.empty()) << i;
    EXPECT_EQ(englishCaption.empty(), japanese.empty()) << i;
    if (japanese.empty()) continue;
    EXPECT_NE(english, japanese) << i;
    for (char c : english) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << i << " " << english;
    EXPECT_EQ(englishSjis, english) << i;  // ASCII is its own Shift-JIS
    EXPECT_EQ(SjisToUtf8(japaneseSjis), japanese) << i;
    EXPECT_EQ(ResultMessageSjis(r), japaneseSjis) << i;  // back to the Japanese table
  }
}

TEST(Results, ShiftJisBytesOfTheMessageBoxes) {
  struct Case {
    const char* id;
    Result result;
    const char* sjis;
    const char* caption;
  };
  const Case cases[] = {
      {"writeFailed", kResultWriteFailed,
       "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8"
       "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42",
       "Error"},
      {"unsupported", kResultUnsupported,
       "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x8c\x60\x8e\xae\x82\xcc" "Wav"
       "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb7\x81\x42",
       "Message"},
      {"noMemory", kResultNoMemory,
       "\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42", "Error"},
      {"pictureMissing", kResultPictureMissing,
       "\x95K\x97v\x82\xC8\x83t\x83@\x83"
       "C\x83\x8B\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1",
       "Spotlift"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResultMessageSjis(c.result), c.sjis) << c.id;
    EXPECT_EQ(ResultCaptionSjis(c.result), c.caption) << c.id;
  }
}

}  // namespace
}  // namespace spl
