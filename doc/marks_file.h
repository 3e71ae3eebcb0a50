// Marks kept in files: the JSON plan (the --plan json object of one recording), an Audacity
// label track of the kept stretches and a Kodi/MPlayer EDL of the cut stretches, read and
// written for the window's import and export and the batch command's --apply; and the
// sidecar NAME.ext.spotlift.json that keeps a recording's marks beside it.
//
// These files come from anywhere. A reader takes at most kMaxMarksFileBytes, never follows a
// path the file names, never allocates by a count the file claims, and refuses anything that
// does not fit the recording with the line it found it on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "detect/detector.h"
#include "doc/plan_format.h"
#include "platform/platform.h"
#include "source/source_wave.h"

namespace spl {

enum MarksFormat : int32_t { kMarksJson = 0, kMarksLabels = 1, kMarksEdl = 2, kMarksFormatCount };

constexpr uint64_t kMaxMarksFileBytes = 16u << 20;

// The format a file name stands for: ".json" the plan, ".edl" an EDL, any other (".txt") a
// label track.
int32_t MarksFormatOfPath(const std::string& path);

enum MarksErrorCode : int32_t {
  kMarksOk = 0,
  kMarksCannotRead,     // the file could not be opened or read
  kMarksTooLarge,       // over kMaxMarksFileBytes
  kMarksNotText,        // a line that does not parse; a JSON plan without its fields
  kMarksPastEnd,        // a time past the end of the recording
  kMarksOverlap,        // stretches out of order or overlapping
  kMarksOtherRecording, // a JSON plan of a recording of another length
  kMarksBadTime,        // a time that is not a number of seconds, or is negative
  kMarksEmptyStretch,   // a label whose start is its end (a point label), or a stretch of no step
  kMarksGap,            // a JSON stretch that does not start where the one before it ends
  kMarksShort,          // the JSON stretches stop before the end of the recording
  kMarksSeveralPlans,   // a JSON array holding the plans of several recordings
  kMarksUnknownAction,  // an EDL action other than 0 to 3
  kMarksErrorCount
};

struct MarksError {
  int32_t code = kMarksOk;  // MarksErrorCode
  int line = 0;             // 1-based line of the file; 0 for the file as a whole
  int stretch = 0;          // 1-based stretch of a JSON plan's "segments"; 0 when none
};

// The message of an error in the current language (UTF-8), naming the line.
std::string MarksErrorText(const MarksError& error);

// The reason of a stretch read from a file that gives none (labels, EDL).
constexpr const char* kMarksFileReason = "from a marks file";

// Reads the text of a marks file for a recording of `steps` EnvelopeSteps into the stretches
// of a plan covering 0..steps (reasons and confidences as the file gives them, else "from a
// marks file" and 1). Times in seconds become steps by rounding to the nearest step (ties
// up), the same rounding FormatMarks's times come back with, so a written and re-read plan
// is the same plan (labels give the kept stretches and EDL the cut ones, so neighbouring
// stretches alike come back as one where the file cannot tell them apart).
// - JSON: the PlanToJson object, or an array holding exactly one; its "steps" must be
//   `steps`, its "segments" must cover 0..steps in order. Unknown keys are ignored.
// - Labels: "start end [text]" per line, tabs or spaces between; each label is a kept
//   stretch, what lies between them is cut. Lines starting with '\' (frequency ranges),
//   blank lines, CRLF and a byte-order mark are passed over.
// - EDL: "start end [action]" per line; actions 0 (cut) and 3 (commercial break) cut the
//   stretch, and a line without an action cuts it too; 1 (mute) and 2 (scene marker) change
//   nothing. Times are seconds, or [h:]m:s.
// A time may reach the end of the recording's last step (it rounds to `steps`), no further.
// False, with *error set and *plan unchanged, for a file that does not fit.
bool ParseMarks(const std::string& text, int32_t format, uint32_t steps,
                std::vector<SegmentNote>* plan, MarksError* error);

// The text of a marks file of the plan: PlanToJson's object, FormatPlanLabels, FormatPlanEdl.
std::string FormatMarks(const FilePlan& plan, int32_t format);

// Reads a whole marks file through files (at most kMaxMarksFileBytes) and parses it.
bool ReadMarksFile(FileOps& files, const std::string& path, int32_t format, uint32_t steps,
                   std::vector<SegmentNote>* plan, MarksError* error);

// Writes text as the file at path, safely: a temporary file in the same folder (an unnamed
// one where the filesystem has them), flushed, then renamed over the name, then the folder
// flushed. False when it fails: before the rename nothing is left and any earlier file of
// that name stays as it was; a failed flush of the folder leaves the new file in place.
bool WriteMarksFile(FileOps& files, const std::string& path, const std::string& text);

// ---- the sidecar --------------------------------------------------------------------------

// The stamp a sidecar of the loaded source is matched by: the file as it was when it was
// read (for a recording read through the media libraries, its decoder's stamp).
FileStamp RecordingStamp(const SourceWave& source);

// recordingPath + ".spotlift.json".
std::string SidecarPath(const std::string& recordingPath);

enum SidecarState : int32_t {
  kSidecarNone = 0,    // no sidecar beside the recording
  kSidecarMatched,     // it matches the recording's size and modification time: *plan filled
  kSidecarStale,       // it was written for another size or modification time
  kSidecarMalformed,   // it does not parse, or its plan does not fit the recording
  kSidecarStateCount
};

// Reads the sidecar of a recording whose stamp (size and modification time) is `stamp` and
// whose envelope has `steps` steps. Only kSidecarMatched fills *plan and *edited. A sidecar
// that does not parse, lacks its "sourceSize" or "sourceModified", or cannot be opened is
// malformed; one whose stamp differs is stale even when its plan would not fit.
// *error (may be null) receives why a malformed sidecar was refused.
int32_t ReadSidecar(FileOps& files, const std::string& recordingPath, const FileStamp& stamp,
                    uint32_t steps, std::vector<SegmentNote>* plan, bool* edited,
                    MarksError* error = nullptr);

// The sidecar's text: PlanToJson with "edited", "sourceSize" and "sourceModified".
std::string FormatSidecar(const FilePlan& plan, const FileStamp& stamp, bool edited);

// Writes PlanToJson(plan) with "edited" and the stamp's "sourceSize" and
// "sourceModified" (nanoseconds since the epoch) as the sidecar, safely.
bool WriteSidecar(FileOps& files, const std::string& recordingPath, const FilePlan& plan,
                  const FileStamp& stamp, bool edited);

}  // namespace spl
