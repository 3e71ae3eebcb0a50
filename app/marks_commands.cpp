// The window's marks: the sidecar written after each change of the plan and each output and
// taken back at an Open, the marks files imported and exported, and the analysis run again.
#include "app/marks_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "app/background_work.h"
#include "app/main_window.h"
#include "detect/cut_list.h"
#include "detect/detection.h"
#include "doc/marks_file.h"
#include "doc/open_source.h"
#include "doc/plan_format.h"
#include "output/segments.h"
#include "platform/language.h"
#include "platform/text_encoding.h"
#include "view/view.h"

namespace spl {

namespace {

constexpr LocalText kNoteSidecarTaken = {"保存したマークを読み込みました",
                                         "Saved marks loaded from beside the recording"};
constexpr LocalText kNoteSidecarStale = {"保存したマークは録音と合わないため使いません",
                                         "Saved marks are for another version of the file: not used"};
constexpr LocalText kNoteSidecarMalformed = {"保存したマークが読めないため使いません",
                                             "Saved marks could not be read: not used"};
constexpr LocalText kNoteSaveFailed = {"マークを録音の横に保存できませんでした",
                                       "The marks could not be saved beside the recording"};
constexpr LocalText kNoteImported = {"マークを読み込みました: ", "Marks imported: "};
constexpr LocalText kNoteExported = {"マークを書き出しました: ", "Marks exported: "};
constexpr LocalText kImportCaption = {"マークを読み込む", "Import marks"};
constexpr LocalText kExportCaption = {"マークを書き出す", "Export marks"};
constexpr LocalText kExportFailed = {"マークを書き出せませんでした。",
                                     "The marks could not be written."};
constexpr LocalText kExportOverRecording = {"録音そのものには書き出せません。",
                                            "The marks cannot be written over the recording."};
constexpr LocalText kDropChangesQuestion = {
    "手で変えたマークは失われます。自動検出をやり直しますか？",
    "The marks you changed by hand will be lost. Detect the breaks again?"};
constexpr LocalText kDropChangesCaption = {"自動検出に戻す", "Back to automatic detection"};

// The extension of each MarksDialogFilter, which is also its MarksFormat.
constexpr const char* kFilterExtensions[kMarksFilterCount] = {".json", ".txt", ".edl"};
static_assert(static_cast<int>(kMarksJson) == kMarksFilterJson &&
              static_cast<int>(kMarksLabels) == kMarksFilterLabels &&
              static_cast<int>(kMarksEdl) == kMarksFilterEdl);

std::string Sjis(const LocalText& text) { return Utf8ToSjis(Localized(text)); }

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The information band gets one more note, after any it shows.
void AddBandNote(App* app, Platform& platform, const std::string& noteSjis) {
  if (!app->bandNoteSjis.empty()) app->bandNoteSjis += "  ";
  app->bandNoteSjis += noteSjis;
  if (platform.ui) DrawScrollBar(app, platform);
}

void RememberPlan(App* app) {
  app->marks.seenPositions = app->cuts.position;
  app->marks.seenFlags = app->cuts.cutFlag;
}

bool PlanSeen(const App& app) {
  return app.cuts.position == app.marks.seenPositions && app.cuts.cutFlag == app.marks.seenFlags;
}

// The plan as it stands written beside the recording (one the window opened); a failure is
// one note in the band.
void SavePlan(App* app, Platform& platform) {
  RememberPlan(app);
  if (!app->marks.tracking) return;  // a source the window's Open did not bring
  app->marks.sidecarKept = false;
  const FilePlan plan = CapturePlan(*app, app->source.path);
  if (!WriteSidecar(*platform.files, app->source.path, plan, RecordingStamp(app->source),
                    PlanHasHandChanges(*app))) {
    AddBandNote(app, platform, Sjis(kNoteSaveFailed));
  }
}

// After a new analysis: written, unless the sidecar of the Open was left unused (stale or
// unreadable), which only the user's own change may replace; it may hold marks worth more.
void SaveAnalysedPlan(App* app, Platform& platform) {
  if (app->marks.sidecarKept) {
    RememberPlan(app);
    return;
  }
  SavePlan(app, platform);
}

bool Loaded(const App& app) {
  return app.envelope.present && app.busyState != kBusy && !WorkRunning(app);
}

// The folder of the recording, with its '/', for the dialogs to start in.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The recording's name with its extension replaced by ext.
std::string NameWithExtension(const std::string& path, const char* ext) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

// The format a chosen name stands for by its extension (any case); -1 for none of the three.
int32_t KnownMarksFormat(const std::string& path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return -1;
  std::string ext = name.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (int32_t f = 0; f < kMarksFilterCount; ++f) {
    if (ext == kFilterExtensions[f]) return f;
  }
  return -1;
}

void ImportMarks(App* app, Platform& platform) {
  std::string path;
  if (!platform.ui->OpenMarksDialog(FolderOf(app->source.path), &path)) return;
  std::vector<SegmentNote> plan;
  MarksError error;
  if (!ReadMarksFile(*platform.files, path, MarksFormatOfPath(path), app->envelope.length, &plan,
                     &error)) {
    platform.ui->MessageBox(Utf8ToSjis(MarksErrorText(error)) + "\n" + Utf8ToSjis(path),
                            Sjis(kImportCaption));
    return;
  }
  // One edit of the whole plan, which Undo takes back. The notes stay the analysis's, so the
  // stretches the file changed count as changed by hand.
  CutList next = app->cuts;
  MarksToCutList(&plan, app->envelope.length, &next);
  ReplacePlan(&app->cuts, &app->history, platform.ui, std::move(next));
  RepaintView(app, platform);
  SavePlan(app, platform);
  AddBandNote(app, platform, Utf8ToSjis(Localized(kNoteImported) + FileNameOf(path)));
}

void ExportMarks(App* app, Platform& platform) {
  std::string path;
  int32_t filter = kMarksFilterJson;
  if (!platform.ui->SaveMarksDialog(NameWithExtension(app->source.path, ".json"), &path, &filter))
    return;
  int32_t format = KnownMarksFormat(path);
  if (format < 0) {
    format = filter >= 0 && filter < kMarksFilterCount ? filter : kMarksFilterJson;
    path += kFilterExtensions[format];
  }
  FileIdentity target, recording;
  if (platform.files->Identify(path, &target) && platform.files->Identify(app->source.path, &recording) &&
      target.device == recording.device && target.inode == recording.inode) {
    platform.ui->MessageBox(Sjis(kExportOverRecording) + "\n" + Utf8ToSjis(path), Sjis(kExportCaption));
    return;
  }
  const std::string text = FormatMarks(CapturePlan(*app, app->source.path), format);
  if (!WriteMarksFile(*platform.files, path, text)) {
    platform.ui->MessageBox(Sjis(kExportFailed) + "\n" + Utf8ToSjis(path), Sjis(kExportCaption));
    return;
  }
  AddBandNote(app, platform, Utf8ToSjis(Localized(kNoteExported) + FileNameOf(path)));
}

}  // namespace

bool IsMarksCommand(uint32_t commandId) {
  return commandId == kCmdImportMarks || commandId == kCmdExportMarks || commandId == kCmdRedetect;
}

void RunMarksCommand(App* app, Platform& platform, uint32_t commandId) {
  if (!Loaded(*app) || !platform.ui) return;
  switch (commandId) {
    case kCmdImportMarks:
      ImportMarks(app, platform);
      return;
    case kCmdExportMarks:
      ExportMarks(app, platform);
      return;
    case kCmdRedetect:
      if (ConfirmDroppingHandChanges(app, platform)) ReanalyseLoaded(app, platform);
      return;
    default:
      return;
  }
}

bool PlanHasHandChanges(const App& app) {
  if (app.marks.fromUser) return true;
  // Both run in order of their starts: one walk over the notes.
  SegmentList list;
  BuildSegmentList(app.cuts, &list);
  const std::vector<SegmentNote>& notes = app.notes.segments;
  size_t n = 0;
  for (const Segment& s : list.segments) {
    while (n < notes.size() && notes[n].start < s.start) ++n;
    if (n == notes.size() || notes[n].start != s.start || notes[n].cut != s.cut) return true;
  }
  return false;
}

bool ConfirmDroppingHandChanges(App* app, Platform& platform) {
  if (!PlanHasHandChanges(*app)) return true;
  return platform.ui && platform.ui->AskYesNo(Sjis(kDropChangesQuestion), Sjis(kDropChangesCaption));
}

void ReanalyseLoaded(App* app, Platform& platform) {
  ResetCutList(&app->cuts, &app->history);
  if (platform.ui) {
    platform.ui->SetMenuState(kCmdUndo, kMenuGrayed);
    platform.ui->SetMenuState(kCmdRedo, kMenuGrayed);
  }
  RedetectCommercials(app->envelope, app->source.format, app->source.dataSize,
                      DetectorInputsOf(*app), &app->analysis, &app->cuts, &app->notes, nullptr);
  app->marks.fromUser = false;
  RepaintView(app, platform);
  SaveAnalysedPlan(app, platform);
}

int32_t TakeSidecarPlan(App* app, Platform& worker, bool reanalyse, bool* edited) {
  *edited = false;
  if (reanalyse) return kSidecarNone;
  std::vector<SegmentNote> plan;
  int32_t detector = app->notes.detector;
  int32_t state = ReadSidecar(*worker.files, app->source.path, RecordingStamp(app->source),
                              app->envelope.length, &plan, edited, nullptr, &detector);
  if (state != kSidecarMatched) return state;
  app->notes.detector = detector;
  MarksToCutList(&plan, app->envelope.length, &app->cuts);
  app->notes.segments = std::move(plan);
  return state;
}

void FinishOpenMarks(App* app, Platform& platform, int32_t sidecarState, bool edited,
                     bool reanalyse) {
  app->marks.tracking = true;
  RememberPlan(app);
  app->marks.fromUser = sidecarState == kSidecarMatched && edited;
  // A reload for new samples per value reads no sidecar and keeps the Open's judgement of it.
  if (!reanalyse) {
    app->marks.sidecarKept = sidecarState == kSidecarStale || sidecarState == kSidecarMalformed;
  }
  switch (sidecarState) {
    case kSidecarMatched:
      AddBandNote(app, platform, Sjis(kNoteSidecarTaken));
      break;
    case kSidecarStale:
      AddBandNote(app, platform, Sjis(kNoteSidecarStale));
      break;
    case kSidecarMalformed:
      AddBandNote(app, platform, Sjis(kNoteSidecarMalformed));
      break;
    default:
      break;
  }
  if (reanalyse) SaveAnalysedPlan(app, platform);
}

void SaveMarksAfterOutput(App* app, Platform& platform) {
  if (!app->envelope.present || app->marks.sidecarKept) return;
  SavePlan(app, platform);
}

void AfterWindowMessage(App* app, Platform& platform) {
  if (app->quitRequested) return;
  const bool loaded = Loaded(*app);
  const int32_t state = loaded ? kMenuEnabled : kMenuGrayed;
  if (platform.ui && state != app->marks.menuShown) {
    platform.ui->SetMenuState(kCmdImportMarks, state);
    platform.ui->SetMenuState(kCmdExportMarks, state);
    platform.ui->SetMenuState(kCmdRedetect, state);
    app->marks.menuShown = state;
  }
  if (loaded && !PlanSeen(*app)) SavePlan(app, platform);
}

}  // namespace spl
