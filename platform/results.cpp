// The one table of the system's texts, in Japanese and English, written in UTF-8 and
// converted to Shift-JIS once.
#include "platform/results.h"

#include <array>
#include <iterator>

#include "platform/language.h"
#include "platform/text_encoding.h"

namespace spl {

namespace {

// Turns a result code into the message and caption shown for it, by using the code as an index
// into a constant table. The table's size and order are checked at compile time, so a lookup needs
// no search. The UTF-8 getters read the table directly, while the Shift-JIS ones read copies
// converted on first use and kept for the rest of the run. Both choose the language at the time of
// the call, and both answer a code outside the table with an empty text.
struct ResultText {
  Result result;       // the row's own code, so the order is checked
  LocalText message;   // UTF-8; "" shows nothing
  LocalText caption;
};

constexpr LocalText kNoText = {"", ""};
constexpr LocalText kError = {"Error", "Error"};
constexpr LocalText kMessage = {"Message", "Message"};

// The size is left open so that the count check below can notice a missing row; with a fixed size,
// the missing rows would be filled with null texts. A new result needs its row at the same place
// as in the enum.
constexpr ResultText kResultTexts[] = {
    {kResultOk, kNoText, kNoText},
    {kResultCannotOpen,
     {"ファイルが開けません。他のプログラムで使用されている可能性があります。",
      "The file cannot be opened. Another program may be using it."},
     kError},
    {kResultNotRiff,
     {"Waveファイルでないため開けません。", "This is not a WAV file, so it cannot be opened."},
     kMessage},
    {kResultCompressed,
     {"圧縮されたWavファイルは開けません。", "Compressed WAV files cannot be opened."}, kMessage},
    {kResultEmpty, {"空のwavファイルです。", "The WAV file is empty."}, kMessage},
    {kResultUnsupported,
     {"対応していない形式のWavファイルです。", "This kind of WAV file is not supported."},
     kMessage},
    {kResultNotRegularFile,
     {"ファイルが開けません。通常のファイルではありません。",
      "The file cannot be opened: it is not a regular file."},
     kError},
    {kResultNoMemory, {"メモリが足りません。", "There is not enough memory."}, kError},
    {kResultNothingLoaded, kNoText, kNoText},
    {kResultSameAsSource,
     {"出力ファイル名が入力ファイルと同じです。",
      "The output file would have the same name as the input file."},
     kMessage},
    {kResultNamesRepeat,
     {"出力ファイル名が重複します。", "Two output files would have the same name."}, kMessage},
    {kResultWriteFailed,
     {"ファイルの書き込みに失敗しました。", "The file could not be written."}, kError},
    {kResultInterrupted, kNoText, kNoText},
    {kResultNothingKept,
     {"残す部分がないため、出力しませんでした。",
      "Nothing was written: no part of the recording is kept."},
     kMessage},
    {kResultSourceChanged,
     {"入力ファイルが読み込み後に変更されたため、出力しませんでした。",
      "Nothing was written: the input file changed after it was read."},
     kError},
    {kResultPictureMissing,
     {"必要なファイルが足りません", "Some of the program's files are missing"},
     {"Spotlift", "Spotlift"}},
    {kResultMediaCannotOpen, {"ファイルを読み込めません。", "The file cannot be read."}, kMessage},
    {kResultNoAudio, {"音声ストリームがありません。", "The file has no audio stream."}, kMessage},
    {kResultUnknownCodec,
     {"対応していない音声形式です。", "This audio format is not supported."}, kMessage},
    {kResultMediaUnsupported,
     {"対応していない形式のファイルです。", "This kind of file is not supported."}, kMessage},
    {kResultTooLarge, {"ファイルが大きすぎます。", "The file is too large."}, kMessage},
    {kResultMediaEmpty, {"空のファイルです。", "The file is empty."}, kMessage},
    {kResultMediaLibraryMissing,
     {"このファイルを読むためのメディアライブラリ (FFmpeg) がないか、版が合わないため読み込めません。",
      "The file cannot be read: a media library (FFmpeg) it needs is missing or of another version."},
     kError},
};
static_assert(std::size(kResultTexts) == kResultCount, "every result has its row");

// Catches what the count cannot: two swapped rows leave the size right, but would give each result
// the other's text.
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

// One table per language, both converted on the first call.
const SjisTexts& Sjis(int32_t language) {
  // A local static is initialised once, even when several threads make the first call together.
  // Later calls only index into it, so the references handed out stay valid when the language
  // changes, though they keep the text of the earlier language.
  static const std::array<SjisTexts, kLanguageCount> texts = [] {
    std::array<SjisTexts, kLanguageCount> all;
    for (int i = 0; i < kResultCount; ++i) {
      const ResultText& row = kResultTexts[i];
      all[kLanguageJapanese].messages[static_cast<size_t>(i)] = Utf8ToSjis(row.message.japanese);
      all[kLanguageJapanese].captions[static_cast<size_t>(i)] = Utf8ToSjis(row.caption.japanese);
      all[kLanguageEnglish].messages[static_cast<size_t>(i)] = Utf8ToSjis(row.message.english);
      all[kLanguageEnglish].captions[static_cast<size_t>(i)] = Utf8ToSjis(row.caption.english);
    }
    return all;
  }();
  // The language is used as an index unchecked, so it must be from 0 to kLanguageCount - 1.
  return texts[static_cast<size_t>(language)];
}

// The enum is based on int and can hold values that name no result; kResultCount itself is refused
// too, being one past the last row.
bool InTable(Result result) { return result >= 0 && result < kResultCount; }

// Gives the Shift-JIS getters a string that outlives the call, since they return references.
const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

const char* ResultMessageUtf8(Result result) {
  return InTable(result) ? Localized(kResultTexts[result].message) : "";
}

const char* ResultCaptionUtf8(Result result) {
  return InTable(result) ? Localized(kResultTexts[result].caption) : "";
}

const std::string& ResultMessageSjis(Result result) {
  return InTable(result) ? Sjis(CurrentLanguage()).messages[static_cast<size_t>(result)] : Empty();
}

const std::string& ResultCaptionSjis(Result result) {
  return InTable(result) ? Sjis(CurrentLanguage()).captions[static_cast<size_t>(result)] : Empty();
}

// An empty text starts with its terminator, so kResultOk gives false, as does a code outside the
// table. Only the message counts, not the caption.
bool ResultHasMessage(Result result) { return ResultMessageUtf8(result)[0] != '\0'; }

}  // namespace spl
