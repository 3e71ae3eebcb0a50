// The one table of the system's texts, written in UTF-8 and converted to Shift-JIS once.
#include "platform/results.h"

#include <array>
#include <iterator>

#include "platform/text_encoding.h"

namespace spl {

namespace {

struct ResultText {
  Result result;        // the row's own code, so the order is checked
  const char* message;  // UTF-8; "" shows nothing
  const char* caption;
};

constexpr ResultText kResultTexts[] = {
    {kResultOk, "", ""},
    {kResultCannotOpen, "ファイルが開けません。他のプログラムで使用されている可能性があります。",
     "Error"},
    {kResultNotRiff, "Waveファイルでないため開けません。", "Message"},
    {kResultCompressed, "圧縮されたWavファイルは開けません。", "Message"},
    {kResultEmpty, "空のwavファイルです。", "Message"},
    {kResultUnsupported, "対応していない形式のWavファイルです。", "Message"},
    {kResultNotRegularFile, "ファイルが開けません。通常のファイルではありません。", "Error"},
    {kResultNoMemory, "メモリが足りません。", "Error"},
    {kResultNothingLoaded, "", ""},
    {kResultSameAsSource, "出力ファイル名が入力ファイルと同じです。", "Message"},
    {kResultNamesRepeat, "出力ファイル名が重複します。", "Message"},
    {kResultWriteFailed, "ファイルの書き込みに失敗しました。", "Error"},
    {kResultInterrupted, "", ""},
    {kResultNothingKept, "残す部分がないため、出力しませんでした。", "Message"},
    {kResultSourceChanged, "入力ファイルが読み込み後に変更されたため、出力しませんでした。", "Error"},
    {kResultPictureMissing, "必要なファイルが足りません", "Spotlift"},
    {kResultMediaCannotOpen, "ファイルを読み込めません。", "Message"},
    {kResultNoAudio, "音声ストリームがありません。", "Message"},
    {kResultUnknownCodec, "対応していない音声形式です。", "Message"},
    {kResultMediaUnsupported, "対応していない形式のファイルです。", "Message"},
    {kResultTooLarge, "ファイルが大きすぎます。", "Message"},
    {kResultMediaEmpty, "空のファイルです。", "Message"},
};
static_assert(std::size(kResultTexts) == kResultCount, "every result has its row");

constexpr bool RowsInOrder() {
  for (int i = 0; i < kResultCount; ++i) {
    if (kResultTexts[i].result != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "the rows stand in the order of the results");

struct SjisTexts {
  std::array<std::string, kResultCount> messages;
  std::array<std::string, kResultCount> captions;
};

const SjisTexts& Sjis() {
  static const SjisTexts texts = [] {
    SjisTexts t;
    for (int i = 0; i < kResultCount; ++i) {
      t.messages[static_cast<size_t>(i)] = Utf8ToSjis(kResultTexts[i].message);
      t.captions[static_cast<size_t>(i)] = Utf8ToSjis(kResultTexts[i].caption);
    }
    return t;
  }();
  return texts;
}

bool InTable(Result result) { return result >= 0 && result < kResultCount; }

const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

const char* ResultMessageUtf8(Result result) {
  return InTable(result) ? kResultTexts[result].message : "";
}

const char* ResultCaptionUtf8(Result result) {
  return InTable(result) ? kResultTexts[result].caption : "";
}

const std::string& ResultMessageSjis(Result result) {
  return InTable(result) ? Sjis().messages[static_cast<size_t>(result)] : Empty();
}

const std::string& ResultCaptionSjis(Result result) {
  return InTable(result) ? Sjis().captions[static_cast<size_t>(result)] : Empty();
}

bool ResultHasMessage(Result result) { return ResultMessageUtf8(result)[0] != '\0'; }

}  // namespace spl
