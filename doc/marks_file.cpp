// The readers and writers of marks files (JSON plan, label track, EDL) and of the sidecar
// kept beside a recording. Every reader takes untrusted text and answers with a code.
#include "doc/marks_file.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include "doc/settings_store.h"
#include "output/output_writer.h"
#include "platform/language.h"
#include "source/media_source.h"

namespace spl {

namespace {

using nlohmann::json;

constexpr size_t kReadChunkBytes = 65536;   // a marks file is read this much at a time
constexpr int kMaxJsonDepth = 32;           // nesting a plan never needs; deeper is refused
constexpr uint64_t kNanosecondsPerStep = 5000000;
constexpr uint64_t kNanosecondsPerSecond = 1000000000;
// Seconds above this are past the end of any recording (steps are 32-bit: 248 days); the
// bound keeps the arithmetic in 64 bits.
constexpr uint64_t kMaxTimeSeconds = 4294967296ull / kStepsPerSecond + 1;

// The message bodies, indexed by MarksErrorCode; the English ones start in lower case after
// the line's name and take a capital when they stand alone.
const LocalText kErrorTexts[] = {
    {"問題はありません。", "no problem."},
    {"マークのファイルを読み込めません。", "the marks file cannot be read."},
    {"マークのファイルが大きすぎます（16 MiB まで）。", "the marks file is too large (16 MiB at most)."},
    {"読み取れない内容です。", "this cannot be read as marks."},
    {"時刻が録音の長さを超えています。", "the time is past the end of the recording."},
    {"区間が前の区間と重なっているか、順番が違います。",
     "the stretch overlaps the one before it, or its times are out of order."},
    {"長さの違う別の録音のマークです。", "these marks belong to a recording of another length."},
    {"時刻が秒の数値ではないか、負の値です。", "a time is not a number of seconds, or is negative."},
    {"長さのない区間です（開始と終了が同じ）。", "the stretch has no length (its start is its end)."},
    {"区間が前の区間の終わりから始まっていません。",
     "the stretch does not start where the one before it ends."},
    {"区間が録音の終わりまで届いていません。", "the stretches stop before the end of the recording."},
    {"複数の録音の計画が入っています。この録音の分だけにしてください。",
     "the file holds the plans of several recordings; keep only this one's."},
    {"EDL の動作の番号が 0 から 3 ではありません。", "the EDL action is not a number from 0 to 3."},
};
static_assert(std::size(kErrorTexts) == kMarksErrorCount);
// kMarksNotText of a whole JSON file.
const LocalText kNotPlanText = {"マークの計画として読み取れないファイルです。",
                                "The file is not a plan of marks this program can read."};

bool Fail(MarksError* error, int32_t code, int line, int stretch = 0) {
  if (error) *error = MarksError{code, line, stretch};
  return false;
}

// ---- times ---------------------------------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whole digits of text[*at..] into *value (at most 12); false when there are none or too many.
bool ReadWhole(const std::string& text, size_t* at, uint64_t* value) {
  size_t start = *at;
  uint64_t v = 0;
  while (*at < text.size() && IsDigit(text[*at])) {
    if (*at - start >= 12) return false;
    v = v * 10 + static_cast<uint64_t>(text[*at] - '0');
    ++*at;
  }
  *value = v;
  return *at > start;
}

// A time in seconds ("12", "12.345", "12,345"; with clock, also "m:s.f" and "h:m:s.f") as
// exact nanoseconds (digits past the ninth decimal only decide a tie, as truncation keeps
// the rounding right). False for anything else, a sign included.
bool ParseTime(const std::string& token, bool clock, uint64_t* nanoseconds) {
  size_t at = 0;
  uint64_t seconds = 0, part = 0;
  if (!ReadWhole(token, &at, &part)) return false;
  seconds = part;
  for (int fields = 1; clock && at < token.size() && token[at] == ':'; ++fields) {
    if (fields == 3) return false;
    ++at;
    if (!ReadWhole(token, &at, &part) || part >= 60) return false;
    seconds = seconds * 60 + part;
  }
  uint64_t fraction = 0;
  if (at < token.size() && (token[at] == '.' || token[at] == ',')) {
    ++at;
    uint64_t scale = kNanosecondsPerSecond / 10;
    size_t digits = 0;
    while (at < token.size() && IsDigit(token[at])) {
      fraction += static_cast<uint64_t>(token[at] - '0') * scale;
      scale /= 10;
      ++at;
      ++digits;
    }
    if (digits == 0) return false;
  }
  if (at != token.size()) return false;
  if (seconds > kMaxTimeSeconds) seconds = kMaxTimeSeconds;  // past every end
  *nanoseconds = seconds * kNanosecondsPerSecond + fraction;
  return true;
}

// Nanoseconds to the nearest step, ties up.
uint64_t StepsOf(uint64_t nanoseconds) {
  return (nanoseconds + kNanosecondsPerStep / 2) / kNanosecondsPerStep;
}

// ---- lines ---------------------------------------------------------------------------------

// Walks the lines of a text: a byte-order mark at the start and the CR of CRLF are dropped.
struct LineReader {
  const std::string* text = nullptr;
  size_t at = 0;   // start of the next line
  int number = 0;  // 1-based number of the line last read
};

bool NextLine(LineReader* reader, std::string* line) {
  const std::string& text = *reader->text;
  if (reader->at == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) reader->at = 3;
  if (reader->at >= text.size()) return false;
  size_t end = text.find('\n', reader->at);
  if (end == std::string::npos) end = text.size();
  line->assign(text, reader->at, end - reader->at);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  reader->at = end + 1;
  ++reader->number;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next field of line after *at, separated by tabs or spaces; false at the end.
bool NextField(const std::string& line, size_t* at, std::string* field) {
  while (*at < line.size() && IsBlank(line[*at])) ++*at;
  if (*at >= line.size()) return false;
  size_t start = *at;
  while (*at < line.size() && !IsBlank(line[*at])) ++*at;
  field->assign(line, start, *at - start);
  return true;
}

bool IsBlankLine(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c); });
}

// One stretch a line of a label track or EDL names, in steps.
struct LineStretch {
  uint32_t start = 0;
  uint32_t end = 0;
};

// The two times at the head of line as a stretch of the recording, checked against its end.
bool ReadStretch(const std::string& line, size_t* at, bool clock, uint32_t steps, int number,
                 LineStretch* stretch, MarksError* error) {
  std::string first, second;
  if (!NextField(line, at, &first) || !NextField(line, at, &second)) {
    return Fail(error, kMarksNotText, number);
  }
  uint64_t startNs = 0, endNs = 0;
  if (!ParseTime(first, clock, &startNs) || !ParseTime(second, clock, &endNs)) {
    return Fail(error, kMarksBadTime, number);
  }
  if (endNs < startNs) return Fail(error, kMarksOverlap, number);
  uint64_t start = StepsOf(startNs), end = StepsOf(endNs);
  if (end > steps) return Fail(error, kMarksPastEnd, number);
  if (end == start) return Fail(error, kMarksEmptyStretch, number);
  stretch->start = static_cast<uint32_t>(start);
  stretch->end = static_cast<uint32_t>(end);
  return true;
}

void AddNote(std::vector<SegmentNote>* plan, uint32_t start, uint32_t end, bool cut) {
  if (end <= start) return;
  SegmentNote note;
  note.start = start;
  note.end = end;
  note.cut = cut;
  note.reason = kMarksFileReason;
  note.confidence = 1.0f;
  plan->push_back(std::move(note));
}

// Labels are the kept stretches (listed) or EDL lines the cut ones; the rest of the
// recording gets the other flag.
bool ParseLines(const std::string& text, bool labels, uint32_t steps,
                std::vector<SegmentNote>* plan, MarksError* error) {
  std::vector<SegmentNote> notes;
  LineReader reader;
  reader.text = &text;
  std::string line;
  uint32_t covered = 0;  // end of the last listed stretch
  while (NextLine(&reader, &line)) {
    if (IsBlankLine(line)) continue;
    size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (labels && line[at] == '\\') continue;  // a label's frequency range
    LineStretch s;
    if (!ReadStretch(line, &at, !labels, steps, reader.number, &s, error)) return false;
    if (!labels) {
      std::string action, extra;
      bool hasAction = NextField(line, &at, &action);
      if (NextField(line, &at, &extra)) return Fail(error, kMarksNotText, reader.number);
      if (hasAction && action != "0" && action != "1" && action != "2" && action != "3") {
        return Fail(error, kMarksUnknownAction, reader.number);
      }
      if (action == "1" || action == "2") continue;  // mute, scene marker: nothing to cut
    }
    if (s.start < covered) return Fail(error, kMarksOverlap, reader.number);
    AddNote(&notes, covered, s.start, labels);
    AddNote(&notes, s.start, s.end, !labels);
    covered = s.end;
  }
  AddNote(&notes, covered, steps, labels);
  *plan = std::move(notes);
  return true;
}

// ---- the JSON plan ---------------------------------------------------------------------------

// The DOM parser of the JSON library, with its nesting bounded and the place of the first
// syntax error kept instead of thrown.
class BoundedJsonReader {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<json>;
  explicit BoundedJsonReader(json* root) : dom_(*root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool key(json::string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return Deeper() && dom_.start_object(n); }
  bool end_object() { --depth_; return dom_.end_object(); }
  bool start_array(std::size_t n) { return Deeper() && dom_.start_array(n); }
  bool end_array() { --depth_; return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception&) {
    errorByte_ = position;
    return false;
  }

  size_t errorByte() const { return errorByte_; }
  bool tooDeep() const { return tooDeep_; }

 private:
  bool Deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }
  Dom dom_;
  int depth_ = 0;
  bool tooDeep_ = false;
  size_t errorByte_ = 0;  // bytes read when the syntax failed
};

// Parses text as JSON; on failure the 1-based line where it failed (0 when unknown).
bool ParseJsonText(const std::string& text, json* root, int* failedLine) {
  json value;
  BoundedJsonReader reader(&value);
  bool ok = json::sax_parse(text, &reader, json::input_format_t::json, true, false);
  if (!ok) {
    // The library counts the byte it stopped at; the line is the one that byte is on.
    size_t upTo = std::min(reader.errorByte(), text.size());
    if (upTo > 0) --upTo;
    long lines = std::count(text.begin(), text.begin() + static_cast<long>(upTo), '\n');
    *failedLine = reader.tooDeep() ? 0 : 1 + static_cast<int>(lines);
    return false;
  }
  *root = std::move(value);
  return true;
}

// An unsigned whole number of the object at key; false when missing or of another kind.
bool UnsignedField(const json& object, const char* key, uint64_t* value) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return false;
  *value = it->get<uint64_t>();
  return true;
}

// One entry of "segments" as a stretch, with the end of the one before it (`covered`).
bool ReadJsonStretch(const json& entry, uint32_t covered, uint32_t steps, int number,
                     SegmentNote* note, MarksError* error) {
  uint64_t start = 0, end = 0;
  if (!entry.is_object() || !UnsignedField(entry, "start", &start) ||
      !UnsignedField(entry, "end", &end)) {
    return Fail(error, kMarksNotText, 0, number);
  }
  auto cut = entry.find("cut");
  if (cut == entry.end() || !cut->is_boolean()) return Fail(error, kMarksNotText, 0, number);
  if (start != covered) return Fail(error, start < covered ? kMarksOverlap : kMarksGap, 0, number);
  if (end > steps) return Fail(error, kMarksPastEnd, 0, number);
  if (end <= start) {
    return Fail(error, end == start ? kMarksEmptyStretch : kMarksOverlap, 0, number);
  }
  note->start = static_cast<uint32_t>(start);
  note->end = static_cast<uint32_t>(end);
  note->cut = cut->get<bool>();
  note->reason = kMarksFileReason;
  note->confidence = 1.0f;
  auto reason = entry.find("reason");
  if (reason != entry.end() && reason->is_string()) note->reason = reason->get<std::string>();
  auto confidence = entry.find("confidence");
  if (confidence != entry.end() && confidence->is_number()) {
    double c = confidence->get<double>();
    note->confidence = static_cast<float>(std::clamp(c, 0.0, 1.0));
  }
  return true;
}

// The plan of one recording's object.
bool PlanOfJson(const json& object, uint32_t steps, std::vector<SegmentNote>* plan,
                MarksError* error) {
  uint64_t fileSteps = 0;
  if (!object.is_object() || !UnsignedField(object, "steps", &fileSteps)) {
    return Fail(error, kMarksNotText, 0);
  }
  if (fileSteps != steps) return Fail(error, kMarksOtherRecording, 0);
  auto segments = object.find("segments");
  if (segments == object.end() || !segments->is_array()) return Fail(error, kMarksNotText, 0);
  std::vector<SegmentNote> notes;
  uint32_t covered = 0;
  int number = 0;
  for (const json& entry : *segments) {
    ++number;
    SegmentNote note;
    if (!ReadJsonStretch(entry, covered, steps, number, &note, error)) return false;
    covered = note.end;
    notes.push_back(std::move(note));
  }
  if (covered != steps) return Fail(error, kMarksShort, 0, number);
  *plan = std::move(notes);
  return true;
}

bool ParseJsonPlan(const std::string& text, uint32_t steps, std::vector<SegmentNote>* plan,
                   MarksError* error) {
  json root;
  int line = 0;
  if (!ParseJsonText(text, &root, &line)) return Fail(error, kMarksNotText, line);
  if (root.is_array()) {
    if (root.size() != 1) return Fail(error, root.empty() ? kMarksNotText : kMarksSeveralPlans, 0);
    return PlanOfJson(root[0], steps, plan, error);
  }
  return PlanOfJson(root, steps, plan, error);
}

// The whole file at path, at most kMaxMarksFileBytes, read as it comes.
bool ReadWholeFile(FileOps& files, const std::string& path, std::string* text, MarksError* error) {
  int handle = files.OpenRead(path);
  if (handle < 0) return Fail(error, kMarksCannotRead, 0);
  std::string bytes;
  char chunk[kReadChunkBytes];
  bool ok = true;
  for (;;) {
    int64_t got = files.ReadAt(handle, bytes.size(), chunk, sizeof chunk);
    if (got < 0) {
      ok = Fail(error, kMarksCannotRead, 0);
      break;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<uint64_t>(got) > kMaxMarksFileBytes) {
      ok = Fail(error, kMarksTooLarge, 0);
      break;
    }
    bytes.append(chunk, static_cast<size_t>(got));
  }
  files.Close(handle);
  if (ok) *text = std::move(bytes);
  return ok;
}

int64_t ModifiedNanoseconds(const FileStamp& stamp) {
  return stamp.modifiedSeconds * static_cast<int64_t>(kNanosecondsPerSecond) +
         stamp.modifiedNanoseconds;
}

}  // namespace

int32_t MarksFormatOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kMarksLabels;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "json") return kMarksJson;
  if (extension == "edl") return kMarksEdl;
  return kMarksLabels;
}

std::string MarksErrorText(const MarksError& error) {
  int32_t code = error.code >= 0 && error.code < kMarksErrorCount ? error.code : kMarksNotText;
  bool japanese = CurrentLanguage() == kLanguageJapanese;
  std::string text;
  if (error.line > 0) {
    std::string number = std::to_string(error.line);
    text = japanese ? number + " 行目: " : "Line " + number + ": ";
  } else if (error.stretch > 0) {
    text = japanese ? "区間 " + std::to_string(error.stretch) + ": "
                    : "Stretch " + std::to_string(error.stretch) + ": ";
  }
  if (code == kMarksNotText && text.empty()) return Localized(kNotPlanText);
  std::string body = Localized(kErrorTexts[code]);
  if (text.empty() && !body.empty() && body[0] >= 'a' && body[0] <= 'z') {
    body[0] = static_cast<char>(body[0] - 'a' + 'A');
  }
  return text + body;
}

bool ParseMarks(const std::string& text, int32_t format, uint32_t steps,
                std::vector<SegmentNote>* plan, MarksError* error) {
  if (text.size() > kMaxMarksFileBytes) return Fail(error, kMarksTooLarge, 0);
  switch (format) {
    case kMarksJson: return ParseJsonPlan(text, steps, plan, error);
    case kMarksLabels: return ParseLines(text, true, steps, plan, error);
    case kMarksEdl: return ParseLines(text, false, steps, plan, error);
    default: return Fail(error, kMarksNotText, 0);
  }
}

std::string FormatMarks(const FilePlan& plan, int32_t format) {
  switch (format) {
    case kMarksJson: return DumpJson(PlanToJson(plan));
    case kMarksEdl: return FormatPlanEdl(plan);
    default: return FormatPlanLabels(plan);
  }
}

bool ReadMarksFile(FileOps& files, const std::string& path, int32_t format, uint32_t steps,
                   std::vector<SegmentNote>* plan, MarksError* error) {
  std::string text;
  if (!ReadWholeFile(files, path, &text, error)) return false;
  return ParseMarks(text, format, steps, plan, error);
}

bool WriteMarksFile(FileOps& files, const std::string& path, const std::string& text) {
  OutputTarget target;
  if (!OpenOutputTarget(files, path, &target)) {
    AbandonOutputTarget(files, &target);
    return false;
  }
  if (!text.empty() && !files.WriteAt(target.handle, 0, text.data(), text.size())) {
    AbandonOutputTarget(files, &target);
    return false;
  }
  if (!CommitOutputTarget(files, path, &target)) {
    AbandonOutputTarget(files, &target);
    return false;
  }
  return true;
}

FileStamp RecordingStamp(const SourceWave& source) {
  return source.media ? source.media->loadedStamp : source.loadedStamp;
}

std::string SidecarPath(const std::string& recordingPath) {
  return recordingPath + ".spotlift.json";
}

std::string FormatSidecar(const FilePlan& plan, const FileStamp& stamp, bool edited) {
  json object = PlanToJson(plan);
  object["edited"] = edited;
  object["sourceSize"] = stamp.sizeBytes;
  object["sourceModified"] = ModifiedNanoseconds(stamp);
  return DumpJson(object);
}

int32_t ReadSidecar(FileOps& files, const std::string& recordingPath, const FileStamp& stamp,
                    uint32_t steps, std::vector<SegmentNote>* plan, bool* edited,
                    MarksError* error, int32_t* detector) {
  std::string path = SidecarPath(recordingPath);
  FileIdentity identity;
  if (!files.Identify(path, &identity)) return kSidecarNone;
  std::string text;
  if (!ReadWholeFile(files, path, &text, error)) return kSidecarMalformed;
  json root;
  int line = 0;
  if (!ParseJsonText(text, &root, &line)) {
    Fail(error, kMarksNotText, line);
    return kSidecarMalformed;
  }
  uint64_t size = 0;
  auto modified = root.is_object() ? root.find("sourceModified") : root.end();
  if (!root.is_object() || !UnsignedField(root, "sourceSize", &size) || modified == root.end() ||
      !modified->is_number_integer()) {
    Fail(error, kMarksNotText, 0);
    return kSidecarMalformed;
  }
  if (size != stamp.sizeBytes || modified->get<int64_t>() != ModifiedNanoseconds(stamp)) {
    return kSidecarStale;
  }
  auto editedField = root.find("edited");
  if (editedField != root.end() && !editedField->is_boolean()) {
    Fail(error, kMarksNotText, 0);
    return kSidecarMalformed;
  }
  std::vector<SegmentNote> notes;
  if (!PlanOfJson(root, steps, &notes, error)) return kSidecarMalformed;
  *plan = std::move(notes);
  *edited = editedField != root.end() && editedField->get<bool>();
  auto detectorField = root.find("detector");
  if (detector && detectorField != root.end() && detectorField->is_string()) {
    int32_t code = DetectorFromName(detectorField->get<std::string>());
    if (code >= 0) *detector = code;
  }
  return kSidecarMatched;
}

bool WriteSidecar(FileOps& files, const std::string& recordingPath, const FilePlan& plan,
                  const FileStamp& stamp, bool edited) {
  return WriteMarksFile(files, SidecarPath(recordingPath), FormatSidecar(plan, stamp, edited));
}

}  // namespace spl
