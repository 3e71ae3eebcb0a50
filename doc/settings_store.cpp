// settings.json beside config.cfg, read and written with nlohmann-json without exceptions.
#include "doc/settings_store.h"

#include <iterator>

#include <nlohmann/json.hpp>

#include "detect/detector.h"
#include "platform/language.h"

namespace spl {

namespace {

// Keeps settings in a JSON object beside config.cfg, storing codes as names and switches as
// booleans. Reading and writing both start from ReadObject, which turns a missing, oversized or
// malformed file into an empty object. The reader then takes over the values whose type and
// content it recognises; the writer sets its own keys in the object it read, so foreign keys
// survive, and replaces the file by a rename.
constexpr const char* kStoreName = "settings.json";
constexpr const char* kDetectorKey = "detector";
constexpr const char* kOutputFormatKey = "outputFormat";
constexpr const char* kShowEditsKey = "showEdits";      // true or false
constexpr const char* kStretchListKey = "stretchList";  // true or false
constexpr const char* kRecentFilesKey = "recentFiles";  // an array of paths, newest first
constexpr const char* kLanguageKey = "language";        // "ja", "en"; absent: the desktop's
constexpr int64_t kMaxStoreBytes = 1 << 20;  // a settings file larger than this is not ours

// The position in each name table is the code, and files hold the names. The assert below catches
// a missing name but not a changed order, which would give existing files another meaning.
const char* const kDetectorNames[] = {"classic", "precise"};  // DetectorCode 0..1
static_assert(std::size(kDetectorNames) == kDetectorCount);
const char* const kOutputFormatNames[] = {"source", "wav"};  // OutputFormatCode 0..1
static_assert(std::size(kOutputFormatNames) == kOutputFormatCount);
const char* const kLanguageNames[] = {"ja", "en"};  // LanguageCode 0..1
static_assert(std::size(kLanguageNames) == kLanguageCount);

// The file's text; false when it cannot be read.
bool ReadText(FileOps& files, const std::string& path, std::string* text) {
  int h = files.OpenRead(path);
  if (h < 0) return false;
  int64_t size = files.SizeOf(h);
  // Checked before the text is allocated, so an oversized file costs no memory; a negative size
  // counts as failure.
  bool ok = size >= 0 && size <= kMaxStoreBytes;
  if (ok) {
    text->assign(static_cast<size_t>(size), '\0');
    int64_t n = size > 0 ? files.ReadAt(h, 0, text->data(), text->size()) : 0;
    // A short read fails as a whole, so a truncated text never reaches the parser. An empty file
    // passes here and is turned down by the parse.
    ok = n == size;
  }
  files.Close(h);
  return ok;
}

// The object at path, or an empty object.
nlohmann::json ReadObject(FileOps& files, const std::string& path, bool* found) {
  std::string text;
  *found = false;
  if (!ReadText(files, path, &text)) return nlohmann::json::object();
  // The false turns parse exceptions off; bad text comes back as a discarded value instead.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return nlohmann::json::object();
  *found = true;
  // An object without keys still counts as found, which sets it apart from the fallback.
  return value;
}

}  // namespace

const char* DetectorName(int32_t detector) {
  // A code outside the table gets the name of code 0, so the index stays in range and callers
  // always have a name to print.
  return detector >= 0 && detector < kDetectorCount ? kDetectorNames[detector] : kDetectorNames[0];
}

// Exact, case-sensitive match; callers must test for -1 before using the result as a code.
int32_t DetectorFromName(const std::string& name) {
  for (int32_t d = 0; d < kDetectorCount; ++d) {
    if (name == kDetectorNames[d]) return d;
  }
  return -1;
}

std::string SettingsStorePath(const std::string& programDir, bool forWriting) {
  // Derived from ConfigPath so both files share a folder, and with forWriting that call also
  // creates the XDG folders. For "/config.cfg" the folder is empty and the result is
  // "/settings.json".
  std::string config = ConfigPath(programDir, forWriting);
  size_t slash = config.rfind('/');
  std::string folder = slash == std::string::npos ? "." : config.substr(0, slash);
  return folder + "/" + kStoreName;
}

bool ReadSettingsStore(FileOps& files, const std::string& path, AppSettings* settings) {
  bool found = false;
  nlohmann::json object = ReadObject(files, path, &found);
  if (!found) return false;
  auto detector = object.find(kDetectorKey);
  // The type is tested before each get, because get throws on a value of another type.
  if (detector != object.end() && detector->is_string()) {
    int32_t code = DetectorFromName(detector->get<std::string>());
    if (code >= 0) settings->detector = code;
  }
  auto showEdits = object.find(kShowEditsKey);
  if (showEdits != object.end() && showEdits->is_boolean()) {
    settings->showEdits = showEdits->get<bool>() ? 1 : 0;
  }
  auto stretchList = object.find(kStretchListKey);
  if (stretchList != object.end() && stretchList->is_boolean()) {
    settings->stretchList = stretchList->get<bool>() ? 1 : 0;
  }
  auto recent = object.find(kRecentFilesKey);
  if (recent != object.end() && recent->is_array()) {
    settings->recentFiles.clear();
    for (const nlohmann::json& item : *recent) {
      // Empty entries are skipped before the limit is tested, so they use up no place: an empty
      // string followed by five paths yields all five.
      if (!item.is_string() || item.get<std::string>().empty()) continue;
      if (settings->recentFiles.size() == kRecentFileCount) break;
      settings->recentFiles.push_back(item.get<std::string>());
    }
  }
  auto output = object.find(kOutputFormatKey);
  if (output != object.end() && output->is_string()) {
    for (int32_t f = 0; f < kOutputFormatCount; ++f) {
      if (output->get<std::string>() == kOutputFormatNames[f]) settings->outputFormat = f;
    }
  }
  // Any other value, or none, follows the desktop.
  auto language = object.find(kLanguageKey);
  // Reached only once an object was read; a store that cannot be read returns earlier and leaves
  // the language alone.
  settings->language = -1;
  if (language != object.end() && language->is_string()) {
    for (int32_t l = 0; l < kLanguageCount; ++l) {
      if (language->get<std::string>() == kLanguageNames[l]) settings->language = l;
    }
  }
  return true;
}

bool WriteSettingsStore(FileOps& files, const std::string& path, const AppSettings& settings) {
  bool found = false;
  nlohmann::json object = ReadObject(files, path, &found);
  object[kDetectorKey] = DetectorName(settings.detector);
  bool knownOutput = settings.outputFormat >= 0 && settings.outputFormat < kOutputFormatCount;
  object[kOutputFormatKey] = kOutputFormatNames[knownOutput ? settings.outputFormat : 0];
  // Stored as a boolean because the reader ignores numbers under this key.
  object[kShowEditsKey] = settings.showEdits != 0;
  object[kStretchListKey] = settings.stretchList != 0;
  object[kRecentFilesKey] = settings.recentFiles;
  if (settings.language >= 0 && settings.language < kLanguageCount) {
    object[kLanguageKey] = kLanguageNames[settings.language];
  } else {
    // The object began as the old file's content, so an earlier language choice would linger
    // without the erase.
    object.erase(kLanguageKey);
  }
  std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::string temporary = path + ".tmp";
  int h = files.CreateWrite(temporary);
  if (h < 0) return false;
  bool ok = files.WriteAt(h, 0, text.data(), text.size());
  // Close stands first so that it runs even after a failed write, and its own failure also stops
  // the rename.
  ok = files.Close(h) && ok;
  if (ok) ok = files.Rename(temporary, path);
  // Clears the temporary file after a failed write, close or rename; the file at path has not been
  // written to by then.
  if (!ok) files.Remove(temporary);
  return ok;
}

}  // namespace spl
