// The persisted settings and their 40-byte file, config.cfg: one reader for the window and
// the batch command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/output_naming.h"
#include "platform/platform.h"

namespace spl {

constexpr size_t kConfigBytes = 40;

// The settings config.cfg keeps: the three modes, and the output naming values that the
// output takes as its own record.
struct AppSettings : OutputNaming {
  int32_t sourceMode = 1;         // SourceMode: 0 manual cut, 1 TV or radio, 2 streaming
  int32_t sampleCountChoice = 0;  // 1 many, 2 medium, 3 few, 0 as medium
  int32_t readMode = 0;           // 0 save memory (disk), 1 faster disk access (memory)
  // Kept in settings.json, not in config.cfg:
  int32_t detector = 0;           // DetectorCode: 0 classic, 1 precise
  int32_t streamOrdinal = -1;     // audio stream measured in a media source: n-th, -1 the best
  int32_t showEdits = 1;          // 編集を表示: 1 marks and cut stretches drawn in the graph
  int32_t stretchList = 0;        // 区間一覧: 1 the list of stretches is shown
  int32_t language = -1;          // 言語 / Language: LanguageCode, -1 the desktop's
  std::vector<std::string> recentFiles;  // the files opened last, newest first, at most
                                         // kRecentFileCount (paths as the system gives them)
};

// How many files the file menu lists.
constexpr size_t kRecentFileCount = 5;
// Puts path first in the list of recent files, once, keeping at most kRecentFileCount.
void RememberRecentFile(AppSettings* settings, const std::string& path);

// The defaults, in one place.
AppSettings DefaultSettings();

// Takes the fields a config record holds over *settings. A record shorter than 40 bytes is
// ignored (returns false, settings unchanged). Texts are taken as stored, a field without a
// NUL ending at its last byte, and forbidden characters become spaces; SourceMode above 2
// becomes 0.
bool ParseConfig(const uint8_t* bytes, size_t byteCount, AppSettings* settings);
// The 40-byte record of the settings.
void SerializeConfig(const AppSettings& settings, uint8_t out[kConfigBytes]);

// Reads path into *settings; false (settings unchanged) when it cannot be read or is short.
bool ReadConfigFile(FileOps& files, const std::string& path, AppSettings* settings);
// Writes the record to path; false when it could not be written.
bool WriteConfigFile(FileOps& files, const std::string& path, const AppSettings& settings);

// Where config.cfg lives, for reading and writing alike: $XDG_CONFIG_HOME/spotlift/config.cfg
// (default ~/.config/spotlift/config.cfg) for an installed program (its files under
// share/spotlift) and for one whose folder is not writable; beside the program otherwise.
// forWriting creates the XDG folders when needed.
std::string ConfigPath(const std::string& programDir, bool forWriting);
// The same choice with the program directory's writability given.
std::string ConfigPathFor(const std::string& programDir, bool programDirWritable, bool forWriting);

}  // namespace spl
