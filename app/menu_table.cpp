// The menu bar table: its texts in both languages (Shift-JIS with "&" before the mnemonic),
// command ids and the initial states (output, Undo and Redo grayed; the group defaults checked).
#include "app/menu_table.h"

#include <array>
#include <iterator>

#include "app/main_window.h"
#include "app/settings_menu.h"
#include "detect/cut_list.h"
#include "platform/language.h"

namespace spl {

namespace {

// One line of the table with both of its texts.
struct MenuLine {
  int depth;                  // as MenuEntry
  const char* japaneseSjis;   // Shift-JIS, "&" before the mnemonic; "" is a separator
  const char* english;        // the same item for English, its own mnemonic
  uint32_t commandId;         // as MenuEntry
  uint32_t initialState;      // as MenuEntry
};

constexpr MenuLine kMenuBar[] = {
    {0, "\x83t\x83@\x83" "C\x83\x8B(&F)", "&File", 0, kMenuEnabled},  // ファイル(&F)
    {1, "\x8AJ\x82\xAD(&O)", "&Open...", kCmdOpen, kMenuEnabled},  // 開く(&O)
    {1, "", "", 0, kMenuEnabled},
    {1, "\x95\xAA\x8A\x84\x82\xB5\x82\xC4\x8Fo\x97\xCD(&D)", "Write &split files", kCmdSplitOutput, kMenuGrayed},  // 分割して出力(&D)
    {1, "\x98" "A\x8C\x8B\x82\xB5\x82\xC4\x8Fo\x97\xCD(&C)", "Write &joined file", kCmdJoinedOutput, kMenuGrayed},  // 連結して出力(&C)
    {1, "", "", 0, kMenuEnabled},
    {1, "\x83}\x81[\x83N\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDE(&I)...", "&Import marks...", kCmdImportMarks, kMenuGrayed},  // マークを読み込む(&I)...
    {1, "\x83}\x81[\x83N\x82\xF0\x8F\x91\x82\xAB\x8Fo\x82\xB7(&E)...", "&Export marks...", kCmdExportMarks, kMenuGrayed},  // マークを書き出す(&E)...
    {1, "\x8E\xA9\x93\xAE\x8C\x9F\x8Fo\x82\xC9\x96\xDF\x82\xB7(&A)", "Back to &automatic detection", kCmdRedetect, kMenuGrayed},  // 自動検出に戻す(&A)
    {1, "", "", 0, kMenuEnabled},
    // The files opened last; the window shows their names and hides the items not in use.
    {1, "&1", "&1", kCmdRecentFirst + 0, kMenuEnabled},
    {1, "&2", "&2", kCmdRecentFirst + 1, kMenuEnabled},
    {1, "&3", "&3", kCmdRecentFirst + 2, kMenuEnabled},
    {1, "&4", "&4", kCmdRecentFirst + 3, kMenuEnabled},
    {1, "&5", "&5", kCmdRecentFirst + 4, kMenuEnabled},
    {1, "", "", 0, kMenuEnabled},
    {1, "\x8FI\x97\xB9(&Q)", "&Quit", kCmdQuit, kMenuEnabled},  // 終了(&Q)
    {0, "\x95\xD2\x8FW(&E)", "&Edit", 0, kMenuEnabled},  // 編集(&E)
    {1, "\x8C\xB3\x82\xC9\x96\xDF\x82\xB7(&U)", "&Undo", kCmdUndo, kMenuGrayed},  // 元に戻す(&U)
    {1, "\x82\xE2\x82\xE8\x92\xBC\x82\xB5(&R)", "&Redo", kCmdRedo, kMenuGrayed},  // やり直し(&R)
    {0, "\x90\xDD\x92\xE8(&S)", "&Settings", 0, kMenuEnabled},  // 設定(&S)
    {1, "\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x96\xBC(&F)", "Output &file names...", kCmdNameSettings, kMenuEnabled},  // 出力ファイル名(&F)
    {1, "\x83\x5C\x81[\x83X\x8Ew\x92\xE8(&S)", "&Source", 0, kMenuEnabled},  // ソース指定(&S)
    {2, "\x8E\xE8\x93\xAE\x83J\x83" "b\x83g(&M)", "&Manual cutting", kCmdModeManual, kMenuEnabled},  // 手動カット(&M)
    {2, "", "", 0, kMenuEnabled},
    {2, "TV or \x83\x89\x83W\x83I (&T)", "&TV or radio", kCmdModeTvRadio, kMenuChecked},  // TV or ラジオ (&T)
    {2, "\x83X\x83g\x83\x8A\x81[\x83~\x83\x93\x83O(&S)", "&Streaming", kCmdModeStreaming, kMenuEnabled},  // ストリーミング(&S)
    {1, "\x89\xB9\x97\xCA\x8E\xE6\x93\xBE\x83T\x83\x93\x83v\x83\x8B\x90\x94(&V)", "&Volume samples", 0, kMenuEnabled},  // 音量取得サンプル数(&V)
    {2, "\x91\xBD(&1)", "&1 Many", kCmdSamplesMany, kMenuEnabled},  // 多(&1)
    {2, "\x92\x86(&2)", "&2 Medium", kCmdSamplesMedium, kMenuChecked},  // 中(&2)
    {2, "\x8F\xAD(&3)", "&3 Few", kCmdSamplesFew, kMenuEnabled},  // 少(&3)
    {1, "\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x90\xDD\x92\xE8(&R)", "&Reading", 0, kMenuEnabled},  // 読み込み設定(&R)
    {2, "\x83\x81\x83\x82\x83\x8A\x82\xF0\x90\xDF\x96\xF1\x81i\x95W\x8F\x80\x81j(&S)", "&Save memory (standard)", kCmdReadSaveMemory, kMenuChecked},  // メモリを節約（標準）(&S)
    {2, "\x83" "f\x83" "B\x83X\x83N\x83" "A\x83N\x83Z\x83X\x82\xF0\x8D\x82\x91\xAC\x89\xBB(&F)", "&Faster disk access", kCmdReadFasterDisk, kMenuEnabled},  // ディスクアクセスを高速化(&F)
    {1, "\x8C\x9F\x8Fo\x95\xFB\x96@(&D)", "&Detection", 0, kMenuEnabled},  // 検出方法(&D)
    {2, "\x95W\x8F\x80(&N)", "Sta&ndard", kCmdDetectorClassic, kMenuChecked},  // 標準(&N)
    {2, "\x8D\x82\x90\xB8\x93x(&P)", "&Precise", kCmdDetectorPrecise, kMenuEnabled},  // 高精度(&P)
    {1, "\x8f\x6f\x97\xcd\x8c\x60\x8e\xae(&O)", "&Output format", 0, kMenuEnabled},  // 出力形式(&O)
    {2, "\x8c\xb3\x82\xcc\x8c\x60\x8e\xae(&S)", "&Same as the source", kCmdOutputSourceFormat, kMenuChecked},  // 元の形式(&S)
    {2, "WAV(&W)", "&WAV", kCmdOutputWav, kMenuEnabled},  // WAV(&W)
    {1, "\x95\x5C\x8E\xA6(&I)", "Vie&w", 0, kMenuEnabled},  // 表示(&I)
    {2, "\x95\xD2\x8FW\x82\xF0\x95\x5C\x8E\xA6(&E)", "Show &edits", kCmdShowEdits, kMenuChecked},  // 編集を表示(&E)
    {2, "\x8B\xE6\x8A\xD4\x88\xEA\x97\x97(&L)", "Stretch &list", kCmdStretchList, kMenuEnabled},  // 区間一覧(&L)
    {1, "\x8C\xBE\x8C\xEA / Language(&L)", "&Language / \x8C\xBE\x8C\xEA", 0, kMenuEnabled},  // 言語 / Language(&L)
    {2, "\x93\xFA\x96{\x8C\xEA(&J)", "\x93\xFA\x96{\x8C\xEA(&J)", kCmdLanguageJapanese, kMenuChecked},  // 日本語(&J)
    {2, "English(&E)", "&English", kCmdLanguageEnglish, kMenuEnabled},
    {0, "\x83w\x83\x8B\x83v(&H)", "&Help", 0, kMenuEnabled},  // ヘルプ(&H)
    {1, "\x83}\x83j\x83\x85\x83" "A\x83\x8B(&M)", "&Manual", kCmdManual, kMenuEnabled},  // マニュアル(&M)
    {1, "\x83o\x81[\x83W\x83\x87\x83\x93\x8F\xEE\x95\xF1(&V)", "&Version", kCmdVersion, kMenuEnabled},  // バージョン情報(&V)
};

static_assert(std::size(kMenuBar) == kMenuBarEntryCount);

// Every command id stands in the table exactly once.
constexpr uint32_t kCommands[] = {
    kCmdOpen, kCmdSplitOutput, kCmdJoinedOutput, kCmdQuit, kCmdUndo, kCmdRedo,
    kCmdNameSettings, kCmdModeManual, kCmdModeTvRadio, kCmdModeStreaming, kCmdSamplesMany,
    kCmdSamplesMedium, kCmdSamplesFew, kCmdReadSaveMemory, kCmdReadFasterDisk, kCmdManual,
    kCmdVersion, kCmdDetectorClassic, kCmdDetectorPrecise, kCmdImportMarks, kCmdExportMarks,
    kCmdRedetect, kCmdOutputSourceFormat, kCmdOutputWav, kCmdShowEdits, kCmdStretchList,
    kCmdRecentFirst, kCmdRecentFirst + 1, kCmdRecentFirst + 2, kCmdRecentFirst + 3,
    kCmdRecentFirst + 4, kCmdLanguageJapanese, kCmdLanguageEnglish};
constexpr bool EachCommandOnce() {
  for (uint32_t id : kCommands) {
    int seen = 0;
    for (const MenuLine& e : kMenuBar) seen += e.commandId == id ? 1 : 0;
    if (seen != 1) return false;
  }
  int commands = 0;
  for (const MenuLine& e : kMenuBar) commands += e.commandId != 0 ? 1 : 0;
  return commands == static_cast<int>(std::size(kCommands));
}
static_assert(EachCommandOnce());

// The table in one language, as SetMenuBar takes it.
using MenuBarTable = std::array<MenuEntry, kMenuBarEntryCount>;
constexpr MenuBarTable TableIn(int32_t language) {
  MenuBarTable table{};
  for (size_t i = 0; i < kMenuBarEntryCount; ++i) {
    const MenuLine& line = kMenuBar[i];
    table[i] = MenuEntry{line.depth,
                         language == kLanguageEnglish ? line.english : line.japaneseSjis,
                         line.commandId, line.initialState};
  }
  return table;
}

constexpr MenuBarTable kJapaneseBar = TableIn(kLanguageJapanese);
constexpr MenuBarTable kEnglishBar = TableIn(kLanguageEnglish);

// A separator in one language is one in the other.
constexpr bool SeparatorsAgree() {
  for (const MenuLine& e : kMenuBar) {
    if ((e.japaneseSjis[0] == 0) != (e.english[0] == 0)) return false;
  }
  return true;
}
static_assert(SeparatorsAgree());

}  // namespace

const MenuEntry* MenuBarEntriesIn(int32_t language) {
  return language == kLanguageEnglish ? kEnglishBar.data() : kJapaneseBar.data();
}

const MenuEntry* MenuBarEntries() { return MenuBarEntriesIn(CurrentLanguage()); }

}  // namespace spl
