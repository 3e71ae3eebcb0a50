// The persisted settings and their 40-byte file, config.cfg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace spl {

constexpr size_t kConfigBytes = 40;
constexpr size_t kSeparatorBytes = 4;  // NumberSeparator: 3 bytes of text and a NUL
constexpr size_t kSuffixBytes = 16;    // OutputSuffix: 15 bytes of text and a NUL

struct AppSettings {
  int32_t sourceMode = 1;         // SourceMode: 0 manual cut, 1 TV or radio, 2 streaming
  int32_t sampleCountChoice = 0;  // 1 many, 2 medium, 3 few, 0 as medium
  int32_t readMode = 0;           // 0 save memory (disk), 1 faster disk access (memory)
  char numberSeparator[kSeparatorBytes] = {'_', 0, 0, 0};  // Shift-JIS
  char outputSuffix[kSuffixBytes] = {'_', 'c', 'u', 't', 't', 'e', 'd', 0};  // Shift-JIS
  int32_t numberDigits = 2;       // digits of the split file number
  uint32_t firstNumber = 1;       // number of the first split file
  // Kept in settings.json, not in config.cfg:
  int32_t detector = 0;           // DetectorCode: 0 classic, 1 precise
  int32_t outputFormat = 0;       // output of a media source: 0 its own container and codecs, 1 WAV
  int32_t streamOrdinal = -1;     // audio stream measured in a media source: n-th, -1 the best
};

enum OutputFormatCode : int32_t { kOutputSourceFormat = 0, kOutputWav = 1 };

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

// The nine characters no output name text may hold: " * / : < > ? \ |
bool IsForbiddenNameByte(uint8_t b);
// Replaces each forbidden byte of the field by a space, bytes after its terminator included.
void CleanNameField(char* field, size_t fieldBytes);
// The text of a NUL-terminated field; the field's last byte is the terminator's place, so
// the text is never read past it.
std::string SettingsFieldText(const char* field, size_t fieldBytes);

// Menu command ids of the three Settings groups.
constexpr uint32_t kCmdModeManual = 1012;
constexpr uint32_t kCmdModeTvRadio = 1013;
constexpr uint32_t kCmdModeStreaming = 1014;
constexpr uint32_t kCmdSamplesMany = 1015;
constexpr uint32_t kCmdSamplesMedium = 1016;
constexpr uint32_t kCmdSamplesFew = 1017;
constexpr uint32_t kCmdReadSaveMemory = 1018;
constexpr uint32_t kCmdReadFasterDisk = 1019;
// The detector group (kept in settings.json).
constexpr uint32_t kCmdDetectorClassic = 1022;
constexpr uint32_t kCmdDetectorPrecise = 1023;
// The output format group (設定 → 出力形式): for a recording read through the media
// libraries, its own container and codecs, or WAV.
constexpr uint32_t kCmdOutputSourceFormat = 1030;
constexpr uint32_t kCmdOutputWav = 1031;
constexpr int32_t kOutputFormatCount = 2;

// Sets the check marks of the five groups from the settings (values outside a group's
// range leave that group as it is).
void ApplySettingsToMenu(const AppSettings& settings, UserInterface* ui);

}  // namespace spl
