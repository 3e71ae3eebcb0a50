// AppSettings: defaults, the 40-byte config.cfg record and its location.
#include "doc/settings.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/program_files.h"

namespace spl {

namespace {

// Copies a text field as stored, bytes after its terminator included; a field without one
// loses its last byte to the terminator, so the text always ends within its field.
void TakeTextField(const uint8_t* from, char* to, size_t fieldBytes) {
  std::memcpy(to, from, fieldBytes);
  if (std::memchr(to, 0, fieldBytes) == nullptr) to[fieldBytes - 1] = 0;
}

bool DirectoryWritable(const std::string& dir) {
  // An empty directory is the root: the program path was "/spotlift".
  return ::access(dir.empty() ? "/" : dir.c_str(), W_OK | X_OK) == 0;
}

std::string XdgConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/spotlift";
}

// Makes dir and every missing folder above it; failures show only later, when the file
// cannot be created.
void MakeDirectories(const std::string& dir) {
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
    ::mkdir(dir.substr(0, slash).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
}

}  // namespace

AppSettings DefaultSettings() { return AppSettings{}; }

bool ParseConfig(const uint8_t* bytes, size_t byteCount, AppSettings* settings) {
  if (byteCount < kConfigBytes) return false;
  uint32_t mode = ReadU16Le(bytes + 0);
  settings->sourceMode = mode > 2 ? 0 : static_cast<int32_t>(mode);
  settings->sampleCountChoice = static_cast<int32_t>(ReadU16Le(bytes + 4));
  settings->readMode = static_cast<int32_t>(ReadU16Le(bytes + 8));
  TakeTextField(bytes + 12, settings->numberSeparator, kSeparatorBytes);
  TakeTextField(bytes + 16, settings->outputSuffix, kSuffixBytes);
  CleanNameField(settings->numberSeparator, kSeparatorBytes);
  CleanNameField(settings->outputSuffix, kSuffixBytes);
  settings->numberDigits = static_cast<int32_t>(ReadU32Le(bytes + 32));
  settings->firstNumber = ReadU32Le(bytes + 36);
  return true;
}

void SerializeConfig(const AppSettings& settings, uint8_t out[kConfigBytes]) {
  std::memset(out, 0, kConfigBytes);
  WriteU32Le(out + 0, static_cast<uint32_t>(settings.sourceMode));
  WriteU32Le(out + 4, static_cast<uint32_t>(settings.sampleCountChoice));
  WriteU32Le(out + 8, static_cast<uint32_t>(settings.readMode));
  std::memcpy(out + 12, settings.numberSeparator, kSeparatorBytes);
  std::memcpy(out + 16, settings.outputSuffix, kSuffixBytes);
  WriteU32Le(out + 32, static_cast<uint32_t>(settings.numberDigits));
  WriteU32Le(out + 36, settings.firstNumber);
}

bool ReadConfigFile(FileOps& files, const std::string& path, AppSettings* settings) {
  // OpenRead refuses anything but a regular file without waiting on it, so a FIFO or a device
  // in the config's place is ignored and the defaults stay.
  int h = files.OpenRead(path);
  if (h < 0) return false;
  uint8_t record[kConfigBytes] = {};
  int64_t n = files.ReadAt(h, 0, record, kConfigBytes);
  files.Close(h);
  if (n < static_cast<int64_t>(kConfigBytes)) return false;
  return ParseConfig(record, kConfigBytes, settings);
}

bool WriteConfigFile(FileOps& files, const std::string& path, const AppSettings& settings) {
  uint8_t record[kConfigBytes];
  SerializeConfig(settings, record);
  // Written beside and renamed over, so a failed write never leaves a short record.
  std::string temporary = path + ".tmp";
  int h = files.CreateWrite(temporary);
  if (h < 0) return false;
  bool ok = files.WriteAt(h, 0, record, kConfigBytes);
  ok = files.Close(h) && ok;
  if (ok) ok = files.Rename(temporary, path);
  if (!ok) files.Remove(temporary);
  return ok;
}

std::string ConfigPathFor(const std::string& programDir, bool programDirWritable, bool forWriting) {
  // One place for both directions, so what a quit writes is what the next start reads.
  if (programDirWritable) return programDir + "/config.cfg";
  std::string dir = XdgConfigDir();
  if (forWriting) MakeDirectories(dir);
  return dir + "/config.cfg";
}

std::string ConfigPath(const std::string& programDir, bool forWriting) {
  // An installed program never writes into its prefix, even where it could (run as root).
  if (LocateProgramFiles(programDir).installed) return ConfigPathFor(programDir, false, forWriting);
  return ConfigPathFor(programDir, DirectoryWritable(programDir), forWriting);
}

void RememberRecentFile(AppSettings* settings, const std::string& path) {
  std::vector<std::string>& list = settings->recentFiles;
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  list.insert(list.begin(), path);
  if (list.size() > kRecentFileCount) list.resize(kRecentFileCount);
}

}  // namespace spl
