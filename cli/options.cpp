// The options of spotlift-cut: CLI11 parses them, this file checks the name texts and lays the
// values over the settings of config.cfg.
#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <sstream>
#include <thread>

#include "doc/settings_store.h"
#include "detect/analysis.h"
#include "detect/detector.h"
#include "platform/language.h"
#include "platform/raster.h"
#include "platform/text_encoding.h"
#include "source/loader.h"

namespace spl {

namespace {

constexpr const char* kVersionText = "Spotlift 1.05 basic";
constexpr const char* kForbiddenList = "\" * / : < > ? \\ |";
constexpr int64_t kMaxDigitsOption = 2147483647;  // NumberDigits is a 32-bit value
constexpr int64_t kMaxFirstOption = 4294967295;   // FirstNumber is unsigned 32-bit

int CountByte(const std::string& text, char c) {
  int n = 0;
  for (char b : text) n += b == c;
  return n;
}

// Option values, indexed by the code they stand for (less the first code).
const char* const kModeNames[] = {"manual", "tv", "streaming"};     // SourceMode 0..2
const char* const kSampleNames[] = {"many", "medium", "few"};       // SampleCountChoice 1..3
const char* const kReadNames[] = {"disk", "memory"};                // ReadMode 0..1
const char* const kPlanNames[] = {"json", "text", "labels", "edl"};  // kPlanJson..kPlanEdl
const char* const kOutputNames[] = {"source", "wav"};               // OutputFormatCode 0..1
const char* const kProgressNames[] = {"bar", "json", "none"};       // kProgressBar..kProgressNone
// A code added to one of these ranges without a name in its table stops the build here.
static_assert(std::size(kProgressNames) == kProgressNone + 1);
static_assert(std::size(kModeNames) == kModeCount);
static_assert(std::size(kPlanNames) == kPlanEdl - kPlanJson + 1);

// Index in table of value, or -1.
template <size_t N>
int IndexOf(const char* const (&table)[N], const std::string& value) {
  for (size_t i = 0; i < N; ++i) {
    if (value == table[i]) return static_cast<int>(i);
  }
  return -1;
}

// Copies the table into a vector because CLI::IsMember takes a container, not a bare pointer and
// count.
std::vector<std::string> Names(const char* const* table, size_t count) {
  return std::vector<std::string>(table, table + count);
}

const LocalText kApplyWhatText = {"マークのファイルか sidecar を指定してください",
                                  "name a marks file, or sidecar"};

}  // namespace

// Checks in this order: characters lost in the conversion, forbidden bytes, then length. *sjis is
// written only on success and *problem only on failure, so the caller can pass its final field
// directly.
bool ConvertNameText(const std::string& utf8, size_t maxSjisBytes, std::string* sjis,
                     std::string* problem) {
  std::string converted = Utf8ToSjis(utf8);
  // A character without a Shift-JIS code shows up as an extra '?' after the conversion, so the two
  // counts are compared. A '?' the user typed is in both counts and is left to the byte check
  // below.
  if (CountByte(converted, '?') > CountByte(utf8, '?')) {
    *problem = "\"" + utf8 + "\" holds a character that Shift-JIS cannot hold";
    return false;
  }
  // Every byte counts, the second byte of a double-byte character too: the output-name
  // window and the reader of config.cfg refuse the same bytes.
  for (size_t i = 0; i < converted.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(converted[i]);
    // A lead byte at the very end has no partner and is taken as a single byte, which keeps the
    // look at converted[i + 1] inside the string.
    bool lead = IsSjisLeadByte(b) && i + 1 < converted.size();
    size_t width = lead ? 2 : 1;
    bool bad = IsForbiddenNameByte(b) ||
               (lead && IsForbiddenNameByte(static_cast<uint8_t>(converted[i + 1])));
    // Example: 表 is 0x95 0x5C in Shift-JIS, and its second byte is the code of the backslash, so
    // the character is refused although no backslash was typed.
    if (bad) {
      // Both bytes are converted back together, so the message shows the character the user typed
      // and not half of it.
      std::string character = SjisToUtf8(converted.substr(i, width));
      *problem = "\"" + character + "\" is not allowed in output names (not allowed: " +
                 kForbiddenList + ")";
      if (lead) *problem += "; its Shift-JIS code holds one of these bytes";
      return false;
    }
    // Steps over the second byte, which was tested with its lead byte; read on its own it could be
    // mistaken for a new lead byte.
    i += width - 1;
  }
  // The limit counts Shift-JIS bytes, not characters: with 3 bytes for the separator, one
  // double-byte character and one ASCII letter fit, two double-byte characters (4 bytes) do not.
  // ApplyOptionsToSettings copies the text relying on this check.
  if (converted.size() > maxSjisBytes) {
    *problem = "\"" + utf8 + "\" takes " + std::to_string(converted.size()) +
               " bytes in Shift-JIS; at most " + std::to_string(maxSjisBytes) +
               " fit (a double-byte character counts 2)";
    return false;
  }
  *sjis = converted;
  return true;
}

// Returns -1 when the run should go on, 0 after --help or --version, and 2 for bad options. *out
// and *err are replaced by the parser's text, and the later checks append to *err. After a 2
// *options may be partly filled and should not be used.
int ParseBatchOptions(int argc, const char* const* argv, BatchOptions* options, std::string* out,
                      std::string* err) {
  *options = BatchOptions{};
  // Choices are first read as text and turned into codes after parsing; an empty string means the
  // option was not given.
  std::string mode, samples, read, plan, suffix, separator, detector, output, progress;
  int32_t stream = -1;
  // 64 bits wide so that -1 (not given) stays distinct from the largest first number, 4294967295,
  // which would be the same bit pattern in 32 bits.
  int64_t digits = -1, firstNumber = -1;
  int jobs = 0;

  CLI::App app{"Cuts the commercial breaks out of broadcast recordings, without a window.",
               "spotlift-cut"};
  app.set_version_flag("--version", kVersionText, "Print the version and exit");
  app.add_option("--mode", mode, "Source: manual (no detection), tv (TV or radio), streaming")
      ->check(CLI::IsMember(Names(kModeNames, std::size(kModeNames))));
  app.add_option("--samples", samples, "Frames measured per volume value: many, medium, few")
      ->check(CLI::IsMember(Names(kSampleNames, std::size(kSampleNames))));
  app.add_option("--read", read, "Read the samples piece by piece (disk) or all at once (memory)")
      ->check(CLI::IsMember(Names(kReadNames, std::size(kReadNames))));
  app.add_option("--detector", detector,
                 "Detector: classic (the scene-change rules) or precise (silences, spot lengths, "
                 "repeats and contrast)")
      ->check(CLI::IsMember(std::vector<std::string>{DetectorName(kDetectorClassic),
                                                     DetectorName(kDetectorPrecise)}));
  app.add_option("--plan", plan, "Print the plan (json, text, labels, edl) and write no audio")
      ->check(CLI::IsMember(Names(kPlanNames, std::size(kPlanNames))));
  // Bound directly to *options, like quiet, reportPath and inputs, so the parser itself fills it
  // and no copy follows below.
  app.add_flag("--split", options->split, "Write one numbered file per kept stretch");
  app.add_option("--output", output,
                 "Output of a compressed or non-WAV recording: source (its own container and "
                 "codecs, no re-encoding) or wav (decoded PCM)")
      ->check(CLI::IsMember(Names(kOutputNames, std::size(kOutputNames))));
  app.add_option("--stream", stream, "Audio stream of a compressed recording to measure, counted from 0")
      ->check(CLI::Range(0, 1023));
  app.add_option("--suffix", suffix, "Text after the name of the joined file (15 Shift-JIS bytes)");
  app.add_option("--separator", separator,
                 "Text between the name and the number of split files (3 Shift-JIS bytes)");
  app.add_option("--digits", digits, "Digits of the split file number (1 to 9)")
      ->check(CLI::Range(static_cast<int64_t>(0), kMaxDigitsOption));
  app.add_option("--first", firstNumber, "Number of the first split file")
      ->check(CLI::Range(static_cast<int64_t>(0), kMaxFirstOption));
  // The range starts at 1, so a jobs value of 0 after parsing can only mean that the option was
  // not given.
  app.add_option("-j,--jobs", jobs, "Files processed at once (default: the number of cores)")
      ->check(CLI::Range(1, kMaxJobs));
  app.add_flag("-q,--quiet", options->quiet, "No progress bar");
  app.add_option("--report", options->reportPath,
                 "Also write one HTML page with every recording's plan and timeline");
  app.add_option("--progress", progress,
                 "Progress on standard error: bar (on a terminal), json (JSON Lines), none")
      ->check(CLI::IsMember(Names(kProgressNames, std::size(kProgressNames))));
  std::string apply;
  app.add_option("--apply", apply,
                 "Cut from a plan instead of analysing: a marks file (.json plan, .edl EDL, or "
                 "an Audacity label track) for one FILE, or \"sidecar\" to take each "
                 "recording's saved marks (NAME.wav.spotlift.json) where they match it and "
                 "analyse the others")
      ->type_name("MARKS|sidecar");
  app.add_option("FILE_OR_DIR", options->inputs,
                 "Recordings (WAV, MP3, AAC, FLAC, Opus, TS, MP4, MKV ...), or folders whose "
                 "recordings are taken in name order")
      ->required();
  app.footer(
      "Settings not given come from config.cfg and settings.json (read, never written).\n"
      "Exit status: 0 every file done, 1 a file failed, 2 bad options.");

  // The parser's messages are collected here instead of going to the standard streams, so the
  // caller decides where they are printed.
  std::ostringstream outStream, errStream;
  int status = -1;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help, --version and every bad option this way.
    int code = app.exit(e, outStream, errStream);
    // CLI11 gives each kind of error its own nonzero code; they are all folded into 2, the
    // documented status for bad options. Help and version give 0 and also end the run.
    status = code == 0 ? 0 : 2;
  }
  *out = outStream.str();
  *err = errStream.str();
  if (status >= 0) return status;

  // The IsMember checks have already refused unknown names, so IndexOf finds a match here and its
  // -1 cannot be taken for "not given". For example, "tv" becomes 1.
  if (!mode.empty()) options->sourceMode = IndexOf(kModeNames, mode);
  // These codes start at 1: "few" has index 2 and becomes 3.
  if (!samples.empty()) options->sampleCountChoice = IndexOf(kSampleNames, samples) + 1;
  if (!read.empty()) options->readMode = IndexOf(kReadNames, read);
  if (!detector.empty()) options->detector = DetectorFromName(detector);
  // The plan codes start at kPlanJson, so "labels", index 2, becomes kPlanJson + 2.
  if (!plan.empty()) options->planFormat = kPlanJson + IndexOf(kPlanNames, plan);
  if (!output.empty()) options->outputFormat = IndexOf(kOutputNames, output);
  // Copied without a test, because -1 already means "keep the setting" to ApplyOptionsToSettings;
  // digits and firstNumber below work the same way.
  options->streamOrdinal = stream;
  if (!progress.empty()) options->progressMode = IndexOf(kProgressNames, progress);
  options->digits = digits;
  options->firstNumber = firstNumber;
  options->jobs = jobs;

  // Only the count tells an empty --apply value from a missing option. Without this test an empty
  // value would pass silently and the recordings would be analysed instead.
  if (app.count("--apply") > 0 && apply.empty()) {
    *err += "--apply: " + std::string(Localized(kApplyWhatText)) + "\nRun with --help for more information.\n";
    return 2;
  }
  // The exact word is reserved; a marks file that really has this name can be given as ./sidecar.
  if (apply == "sidecar") {
    options->applySidecar = true;
  } else if (!apply.empty()) {
    options->applyPath = apply;
    struct stat st;
    // A path that stat cannot read counts as not being a folder, so a missing file is not reported
    // here with the wrong message.
    bool folder = options->inputs.size() == 1 && ::stat(options->inputs[0].c_str(), &st) == 0 &&
                  S_ISDIR(st.st_mode);
    if (options->inputs.size() > 1 || folder) {
      static const LocalText kOneFile = {
          "--apply: マークのファイルは 1 つの録音の計画です。FILE を 1 つだけ指定してください"
          "（フォルダーには --apply sidecar を使います）",
          "--apply: a marks file holds the plan of one recording; name one FILE (or use "
          "--apply sidecar for a folder)"};
      *err += std::string(Localized(kOneFile)) + "\nRun with --help for more information.\n";
      return 2;
    }
  }

  std::string problem;
  // Tests the count and not the text, because an empty separator is a valid choice that must
  // replace the configured one.
  if (app.count("--separator") > 0) {
    options->hasSeparator = true;
    if (!ConvertNameText(separator, kMaxSeparatorText, &options->separatorSjis, &problem)) {
      *err += "--separator: " + problem + "\nRun with --help for more information.\n";
      return 2;
    }
  }
  // As with the separator, an empty suffix given on purpose is kept apart from no suffix option.
  if (app.count("--suffix") > 0) {
    options->hasSuffix = true;
    if (!ConvertNameText(suffix, kMaxSuffixText, &options->suffixSjis, &problem)) {
      *err += "--suffix: " + problem + "\nRun with --help for more information.\n";
      return 2;
    }
  }
  return -1;
}

// Builds one line such as "mode tv, samples few, read disk" from the same tables the options use,
// so the words shown can be typed back as option values.
std::string SettingsSummary(const AppSettings& settings) {
  // Index in table of a value less its first code; values no option gives stay numbers.
  auto name = [](const char* const* table, size_t count, int value, int first) {
    int index = value - first;
    // Example: samples 3 with first code 1 gives index 2, "few"; a mode of 7 lies outside its
    // table and is shown as "7".
    return index >= 0 && static_cast<size_t>(index) < count ? std::string(table[index])
                                                              : std::to_string(value);
  };
  // The stored choice goes through SampleCountItem first, so the name belongs to the item it
  // returns and not to the raw setting.
  int samples = SampleCountItem(settings.sampleCountChoice);
  return "mode " + name(kModeNames, std::size(kModeNames), settings.sourceMode, 0) +
         ", samples " + name(kSampleNames, std::size(kSampleNames), samples, 1) + ", read " +
         name(kReadNames, std::size(kReadNames), settings.readMode, 0);
}

// Options that were not given leave the loaded settings as they are. Call it only after
// ParseBatchOptions returned -1, since the copies and casts below rely on the lengths and ranges
// checked there.
void ApplyOptionsToSettings(const BatchOptions& options, AppSettings* settings) {
  if (options.sourceMode >= 0) settings->sourceMode = options.sourceMode;
  if (options.sampleCountChoice >= 0) settings->sampleCountChoice = options.sampleCountChoice;
  if (options.readMode >= 0) settings->readMode = options.readMode;
  if (options.detector >= 0) settings->detector = options.detector;
  if (options.outputFormat >= 0) settings->outputFormat = options.outputFormat;
  if (options.streamOrdinal >= 0) settings->streamOrdinal = options.streamOrdinal;
  if (options.hasSeparator) {
    // The whole field is cleared first, because a shorter text would otherwise keep the tail of
    // the old one: "_" over "---" would read "_--".
    std::memset(settings->numberSeparator, 0, kSeparatorBytes);
    std::memcpy(settings->numberSeparator, options.separatorSjis.data(),
                options.separatorSjis.size());
  }
  if (options.hasSuffix) {
    // Cleared for the same reason; an empty suffix then leaves the field all zero.
    std::memset(settings->outputSuffix, 0, kSuffixBytes);
    std::memcpy(settings->outputSuffix, options.suffixSjis.data(), options.suffixSjis.size());
  }
  // The parser's upper limits match the target types, so neither this cast nor the next one loses
  // bits.
  if (options.digits >= 0) settings->numberDigits = static_cast<int32_t>(options.digits);
  if (options.firstNumber >= 0) settings->firstNumber = static_cast<uint32_t>(options.firstNumber);
}

}  // namespace spl
