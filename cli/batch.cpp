// The batch command: workers take the files one at a time, each with its own Document and
// platform objects, first to analyse every file, then (after the run's names are checked) to
// write; the calling thread prints each file's text in the order given and draws the bar.
#include "cli/batch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>

#include <nlohmann/json.hpp>

#include "cli/console_ui.h"
#include "doc/plan_format.h"
#include "cli/progress_json.h"
#include "cli/report.h"
#include "doc/marks_file.h"
#include "doc/open_source.h"
#include "doc/settings_store.h"
#include "output/output.h"
#include "platform/language.h"
#include "platform/posix_files.h"
#include "platform/recording_names.h"
#include "platform/text_encoding.h"
#include "source/wave_header.h"

namespace spl {

namespace {

// The signal that asked the run to stop, 0 while none; read by every worker.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int signal) {
  gStopSignal.store(signal, std::memory_order_relaxed);
  RequestOutputStop();
}

constexpr uint32_t kNumberModulus = 1000000000;  // split numbers show nine digits at most
constexpr int kProgressBarCells = 30;          // width of the bar, in characters
constexpr auto kPrintInterval = std::chrono::milliseconds(100);  // progress redraw period
// How long a stop during the analysis waits for the files being analysed to stop by
// themselves before the process ends without them.
constexpr auto kStopGrace = std::chrono::milliseconds(150);
constexpr auto kStopPoll = std::chrono::milliseconds(20);  // how often the analysis pass looks

// What one file left to print.
struct FileOutcome {
  bool done = false;      // set under the run's mutex: nothing more comes for this file
  bool ok = false;
  std::string out;        // text for standard output
  std::string err;        // text for standard error
  bool hasJson = false;
  nlohmann::json json;
  std::vector<std::string> written;  // output files, in order
  bool hasRow = false;               // row holds the file's plan for --report
  ReportRow row;
};

// One file between its analysis and its output; the memory image and the envelope are
// gone by then, so a run of many files holds little more than their marks.
struct FileWork {
  bool analysed = false;                  // opened and analysed; its output is to be written
  SourceWave source;                      // the accepted source, image released
  CutList cuts;                           // the analysis's plan
  SegmentList segments;                   // the output's segment list, for the printed lines
  std::vector<std::string> outputNames;   // every file its output writes, in order
};

// Closes the source a file's work holds and forgets the rest.
void DropWork(FileWork* work) {
  PosixFileOps files;
  ReleaseSourceFile(&work->source, files);
  *work = FileWork{};
}

// Identity of one input of the run, taken before anything is read or written.
struct InputIdentity {
  bool known = false;  // the path named an existing file
  FileIdentity id;
};

// Memory that memory-mode loads of the run may take, shared by every worker.
struct MemoryBudget {
  std::mutex mutex;
  uint64_t freeBytes = 0;  // not yet claimed
};

// The passes of a run.
enum BatchPass : int { kPassAnalyse = 0, kPassWrite = 1 };

// What every worker shares.
struct BatchRun {
  const BatchOptions* options = nullptr;
  SystemServices* system = nullptr;  // the run's system services
  AppSettings settings;
  std::string programDir;
  std::vector<BatchItem> items;
  std::vector<InputIdentity> inputs;  // per item
  std::vector<FileOutcome> outcomes;
  std::vector<FileWork> work;
  MemoryBudget budget;
  ProgressBoard board;
  int pass = kPassAnalyse;
  std::vector<size_t> queue;          // the items of the current pass
  std::atomic<size_t> next{0};        // into queue
  std::mutex mutex;
  std::condition_variable changed;
  size_t passDone = 0;                // items of the pass finished, under mutex
};

// The system services one file's work sees: the run's, with memory-mode claims drawn from
// the shared budget and the stop request of the signals.
class FileSystemServices : public SystemServices {
 public:
  FileSystemServices(SystemServices* base, MemoryBudget* budget) : base_(base), budget_(budget) {}
  ~FileSystemServices() override { ReleaseClaims(); }

  uint64_t AvailablePhysicalMemory() override {
    std::lock_guard<std::mutex> lock(budget_->mutex);
    return budget_->freeBytes;
  }
  uint32_t WorkerThreadCount() override { return base_->WorkerThreadCount(); }
  bool StartThread(ThreadBody body, void* context, ThreadHandle* thread) override {
    return base_->StartThread(body, context, thread);
  }
  void JoinThread(const ThreadHandle& thread) override { base_->JoinThread(thread); }
  uint8_t* AllocateBytes(uint64_t bytes) override { return base_->AllocateBytes(bytes); }
  bool ClaimMemory(uint64_t bytes) override {
    std::lock_guard<std::mutex> lock(budget_->mutex);
    if (budget_->freeBytes <= bytes) return false;
    budget_->freeBytes -= bytes;
    claimed_ += bytes;
    return true;
  }
  bool StopRequested() override { return StopSignalReceived() != 0 || base_->StopRequested(); }
  // Gives what this file claimed back to the budget (its image was released).
  void ReleaseClaims() {
    std::lock_guard<std::mutex> lock(budget_->mutex);
    budget_->freeBytes += claimed_;
    claimed_ = 0;
  }

 private:
  SystemServices* base_;
  MemoryBudget* budget_;
  uint64_t claimed_ = 0;
};

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Lines of written files: name, kept length and the cut time that went before it (the last
// file also counts the cut after it), so the lines add up to the whole recording.
std::string WrittenLines(const OutputReport& report, const SegmentList& segments, bool split) {
  std::string text;
  if (!split) {
    for (const std::string& name : report.written) {
      text += PrintableName(name) + "  kept " + FormatClock(SegmentSteps(segments, false)) +
              "  cut " + FormatClock(SegmentSteps(segments, true)) + "\n";
    }
    return text;
  }
  std::vector<uint64_t> kept, cutBefore;
  uint64_t cutSince = 0;
  for (int r = 0; r < segments.count; ++r) {
    const Segment& s = segments.segments[r];
    uint64_t length = s.end > s.start ? s.end - s.start : 0;
    if (s.cut) {
      cutSince += length;
    } else {
      kept.push_back(length);
      cutBefore.push_back(cutSince);
      cutSince = 0;
    }
  }
  if (!cutBefore.empty()) cutBefore.back() += cutSince;
  for (size_t i = 0; i < report.written.size(); ++i) {
    uint64_t k = i < kept.size() ? kept[i] : 0;
    uint64_t c = i < cutBefore.size() ? cutBefore[i] : 0;
    text += PrintableName(report.written[i]) + "  kept " + FormatClock(k) + "  cut " +
            FormatClock(c) + "\n";
  }
  return text;
}

// Every name the output of an analysed file writes: the joined name, or one numbered name
// per kept segment (numbers run on modulo 10^9, as their nine-digit text does).
std::vector<std::string> OutputNamesOf(const SourceWave& source, const SegmentList& segments,
                                       const AppSettings& settings, bool split) {
  if (!split) {
    std::string suffix = SettingsFieldText(settings.outputSuffix, kSuffixBytes);
    return {JoinedOutputName(source, suffix.c_str())};
  }
  std::string separator = SettingsFieldText(settings.numberSeparator, kSeparatorBytes);
  std::vector<std::string> names;
  uint32_t number = settings.firstNumber % kNumberModulus;
  for (int r = 0; r < segments.count; ++r) {
    if (segments.segments[r].cut) continue;
    names.push_back(SplitOutputName(source, separator.c_str(), number, settings.numberDigits));
    number = (number + 1) % kNumberModulus;
  }
  return names;
}

// The one platform record of a file's work in the batch command.
struct FilePlatform {
  PosixFileOps files;
  ConsoleQueue queue;
  NullMedia media;
  Platform platform;
};

void InitFilePlatform(FilePlatform* fp, SystemServices* system, UserInterface* ui,
                      const std::string& commandLine) {
  fp->platform.files = &fp->files;
  fp->platform.system = system;
  fp->platform.queue = &fp->queue;
  fp->platform.ui = ui;
  fp->platform.media = &fp->media;
  fp->platform.commandLine = commandLine;
}

// Why a recording's sidecar was not taken, as the warning line says it.
const LocalText kSidecarStaleText = {
    "警告: 保存されたマークは録音が変わる前のものなので使わず、解析し直しました",
    "warning: the saved marks were made before the recording changed; they are not used, "
    "the recording was analysed again"};
const LocalText kSidecarMalformedText = {
    "警告: 保存されたマークが読み取れないので使わず、解析し直しました",
    "warning: the saved marks cannot be read; they are not used, the recording was analysed "
    "again"};

// Lays the stretches of a plan over the document's marks, as its notes.
void TakePlan(Document* doc, std::vector<SegmentNote> plan) {
  doc->notes.segments = std::move(plan);
  MarksToCutList(&doc->notes.segments, doc->envelope.length, &doc->cuts);
}

// --apply on a file opened without detection: the plan of the marks file, or of the
// recording's own sidecar when it matches (else the detection runs now, with a warning for
// a sidecar that is there and not taken). False, with the message, when the marks file does
// not fit the recording.
bool ApplyMarks(const BatchOptions& options, const std::string& label, Document* doc,
                FileOps& files, UserInterface* ui, std::string* err) {
  std::vector<SegmentNote> plan;
  MarksError error;
  if (!options.applySidecar) {
    if (!ReadMarksFile(files, options.applyPath, MarksFormatOfPath(options.applyPath),
                       doc->envelope.length, &plan, &error)) {
      *err += label + ": " + PrintableName(options.applyPath) + ": " + MarksErrorText(error) + "\n";
      return false;
    }
    TakePlan(doc, std::move(plan));
    return true;
  }
  bool edited = false;
  int32_t detector = doc->notes.detector;
  int32_t state = ReadSidecar(files, doc->source.path, RecordingStamp(doc->source),
                              doc->envelope.length, &plan, &edited, &error, &detector);
  if (state == kSidecarMatched) {
    doc->notes.detector = detector;
    TakePlan(doc, std::move(plan));
    return true;
  }
  if (state == kSidecarStale) *err += label + ": " + Localized(kSidecarStaleText) + "\n";
  if (state == kSidecarMalformed) {
    *err += label + ": " + Localized(kSidecarMalformedText) + " (" + MarksErrorText(error) + ")\n";
  }
  RedetectCommercials(doc->envelope, doc->source.format, static_cast<uint32_t>(doc->source.dataSize),
                      DetectorInputsOf(*doc), &doc->analysis, &doc->cuts, &doc->notes, ui);
  return true;
}

// The first pass over one file: open, load and analyse it; print its plan, or keep what its
// output needs.
void AnalyseFile(BatchRun* run, size_t index, FileOutcome* outcome, FileWork* work) {
  const BatchOptions& options = *run->options;
  const BatchItem& item = run->items[index];
  std::string label = PrintableName(item.path);
  if (!item.error.empty()) {
    outcome->err = label + ": " + item.error + "\n";
    return;
  }
  // Declared before the Document, so the memory it claimed goes back only after the image
  // is gone.
  FileSystemServices system(run->system, &run->budget);
  auto doc = std::make_unique<Document>();
  InitDocument(doc.get());
  doc->settings = run->settings;
  // A plan to apply replaces the detection: the file opens without it (only a recording
  // without a matching sidecar is analysed, after its sidecar was read).
  bool applying = options.applySidecar || !options.applyPath.empty();
  doc->measureFeatures = doc->settings.detector == kDetectorPrecise && options.applyPath.empty();
  if (applying) {
    doc->settings.sourceMode = kModeManual;
    doc->settings.detector = kDetectorClassic;
  }

  ConsoleUi ui(label, &outcome->err, &run->board, static_cast<int>(index));
  FilePlatform fp;
  InitFilePlatform(&fp, &system, &ui, run->programDir + "/spotlift-cut " + item.path);
  // The source file stays open from its Open to the end of this file's work; a file whose
  // output is still to come hands it on to the second pass.
  struct SourceCloser {
    Document* doc;
    FileOps* files;
    ~SourceCloser() { ReleaseSourceFile(&doc->source, *files); }
  } closer{doc.get(), &fp.files};

  bool writing = options.planFormat == kPlanNone;
  ui.SetProgressPhase(0, writing ? 500 : 1000, kStageLoad);
  HeaderStatus opened = OpenDocumentSource(doc.get(), fp.platform, item.path);
  doc->settings = run->settings;
  if (opened != kHeaderAccepted) {
    if (system.StopRequested()) return;  // a stopped load is no refusal
    // The result's message, with the file name, on standard error.
    if (ResultHasMessage(opened)) {
      std::string text = ResultMessageSjis(opened);
      if (!doc->refusalDetail.empty()) text += " (" + doc->refusalDetail + ")";
      outcome->err += label + ": " + SjisToUtf8(text) + "\n";
    } else {
      outcome->err += label + ": cannot be opened\n";
    }
    return;
  }
  if (doc->source.claimedDataSize > doc->source.dataSize) {
    outcome->err += label + ": warning: the data chunk claims " +
                    std::to_string(doc->source.claimedDataSize) + " bytes, the file holds " +
                    std::to_string(doc->source.dataSize) + "; the recording is taken to end there\n";
  }
  if (doc->source.media && doc->source.media->corruptPackets > 0) {
    outcome->err += item.path + ": warning: " + std::to_string(doc->source.media->corruptPackets) +
                    " damaged packets were measured as silence\n";
  }
  if (applying && !ApplyMarks(options, label, doc.get(), fp.files, &ui, &outcome->err)) return;
  FilePlan plan = CapturePlan(*doc, item.path);
  if (!options.reportPath.empty()) {
    outcome->row = ReportRowOf(plan, doc->envelope.entries(), doc->envelope.length,
                               DetectorName(plan.detector), SettingsSummary(doc->settings));
    outcome->hasRow = true;
  }

  switch (options.planFormat) {
    case kPlanJson:
      outcome->json = PlanToJson(plan);
      outcome->hasJson = true;
      outcome->ok = true;
      return;
    case kPlanText:
      outcome->out = FormatPlanText(plan);
      outcome->ok = true;
      return;
    case kPlanLabels:
      outcome->out = FormatPlanLabels(plan);
      outcome->ok = true;
      return;
    case kPlanEdl:
      outcome->out = FormatPlanEdl(plan);
      outcome->ok = true;
      return;
    default:
      break;
  }
  // Only what the output needs stays for the second pass; the output reads the file.
  work->analysed = true;
  work->source = std::move(doc->source);
  doc->source.fileHandle = -1;  // the second pass holds it now
  work->source.image.reset();
  work->source.imageBytes = 0;
  work->cuts = std::move(doc->cuts);
  work->segments = plan.segments;
  work->outputNames = OutputNamesOf(work->source, work->segments, run->settings, options.split);
}

// The second pass over one file whose names the run check let through.
void WriteFile(BatchRun* run, size_t index, FileOutcome* outcome, FileWork* work) {
  const BatchOptions& options = *run->options;
  std::string label = PrintableName(run->items[index].path);
  FileSystemServices system(run->system, &run->budget);
  ConsoleUi ui(label, &outcome->err, &run->board, static_cast<int>(index));
  FilePlatform fp;
  InitFilePlatform(&fp, &system, &ui, run->programDir + "/spotlift-cut " + work->source.path);
  ui.SetProgressPhase(500, 500, kStageWrite);
  OutputReport report =
      options.split
          ? WriteSplitOutput(work->source, true, work->cuts, run->settings, fp.files, &ui)
          : WriteJoinedOutput(work->source, true, work->cuts, run->settings, fp.files, &ui);
  outcome->out = WrittenLines(report, work->segments, options.split);
  outcome->written = report.written;
  outcome->row.written = report.written;
  if (report.status == kOutputWritten) {
    outcome->ok = true;
  } else if (report.status == kOutputInterrupted) {
    outcome->err += label + ": interrupted, the unfinished file was removed\n";
  } else if (ResultHasMessage(report.status)) {
    outcome->err += label + ": " + SjisToUtf8(ResultMessageSjis(report.status)) + "\n";
  } else {
    outcome->err += label + ": the output could not be written\n";
  }
  DropWork(work);
}

// A failed allocation anywhere in a file's work ends that file with the memory message; the
// run goes on with the next one.
void RunFilePass(BatchRun* run, size_t index, FileOutcome* outcome) {
  FileWork* work = &run->work[index];
  try {
    if (run->pass == kPassAnalyse) {
      AnalyseFile(run, index, outcome, work);
    } else {
      WriteFile(run, index, outcome, work);
    }
  } catch (const std::bad_alloc&) {
    outcome->ok = false;
    outcome->err += PrintableName(run->items[index].path) + ": " +
                    SjisToUtf8(HeaderStatusMessage(kHeaderNoMemory)) + "\n";
    DropWork(work);
  }
}

// A file is finished when its pass had nothing more for it to do: every file in a run that
// prints plans, and in a run that writes, one that failed before its output.
bool FinishedAfterPass(const BatchRun& run, size_t index) {
  return run.pass == kPassWrite || !run.work[index].analysed;
}

void* Worker(void* context) {
  auto* run = static_cast<BatchRun*>(context);
  for (;;) {
    size_t at = run->next.fetch_add(1);
    if (at >= run->queue.size()) return nullptr;
    size_t index = run->queue[at];
    FileOutcome outcome;
    {
      std::lock_guard<std::mutex> lock(run->mutex);
      outcome = std::move(run->outcomes[index]);  // what an earlier pass left
    }
    if (StopSignalReceived() == 0) RunFilePass(run, index, &outcome);
    bool finished = FinishedAfterPass(*run, index);
    if (finished) run->board.permille[index].store(1000, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(run->mutex);
    outcome.done = finished;
    run->outcomes[index] = std::move(outcome);
    ++run->passDone;
    run->changed.notify_all();
  }
}

std::string ProgressLine(const BatchRun& run, size_t printed) {
  uint64_t sum = 0;
  for (int i = 0; i < run.board.fileCount; ++i) {
    sum += run.board.permille[i].load(std::memory_order_relaxed);
  }
  uint64_t total = static_cast<uint64_t>(run.board.fileCount) * 1000;
  int percent = total ? static_cast<int>(sum * 100 / total) : 100;
  int filled = total ? static_cast<int>(sum * kProgressBarCells / total) : kProgressBarCells;
  std::string line = "\r[";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(kProgressBarCells - filled), '.');
  line += "] " + std::to_string(percent) + "%  " + std::to_string(printed) + "/" +
          std::to_string(run.items.size()) + " files\x1b[K";
  return line;
}

// What --report and --progress json collect while the results are printed.
struct RunExtras {
  bool json = false;               // --progress json
  std::vector<std::string> paths;  // of the items, for the progress lines
  JsonProgressState jsonState;
  std::vector<ReportRow> rows;     // --report: one per item, in order
};

// The error text of a printed file, as plain lines or as its last JSON line; its report row.
void TakeOutcome(RunExtras* extras, const BatchOptions& options, const std::string& path,
                 FileOutcome* outcome, std::ostream& err) {
  std::vector<std::string> messages = MessagesOf(PrintableName(path), outcome->err);
  if (extras->json) {
    err << ResultJsonLine(path, outcome->ok, messages, outcome->written);
  } else {
    err << outcome->err;
  }
  if (options.reportPath.empty()) return;
  ReportRow row;
  if (outcome->hasRow) row = std::move(outcome->row);  // analysed; its output may still fail
  row.file = path;
  for (const std::string& message : messages) row.message += message + "\n";
  extras->rows.push_back(std::move(row));
}

// What the printing thread keeps between passes.
struct Printer {
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  const BatchOptions* options = nullptr;
  RunExtras* extras = nullptr;
  bool drawProgress = false;
  size_t printed = 0;          // files whose text went out, in the order given
  bool progressShown = false;  // the bar stands on the terminal's last line
  std::string lastProgress;
  nlohmann::json plans = nlohmann::json::array();
  bool allOk = true;
};

// Prints the finished files that come next in order; the caller holds the run's mutex.
void PrintFinished(BatchRun* run, Printer* p) {
  size_t count = run->items.size();
  if (p->printed < count && run->outcomes[p->printed].done && p->progressShown) {
    *p->err << "\r\x1b[K";
    p->progressShown = false;
  }
  while (p->printed < count && run->outcomes[p->printed].done) {
    FileOutcome& outcome = run->outcomes[p->printed];
    *p->out << outcome.out;
    p->out->flush();
    TakeOutcome(p->extras, *p->options, run->items[p->printed].path, &outcome, *p->err);
    if (outcome.hasJson) p->plans.push_back(std::move(outcome.json));
    p->allOk = p->allOk && outcome.ok;
    outcome = FileOutcome{};
    outcome.done = true;
    ++p->printed;
  }
  if (p->extras->json) {
    *p->err << JsonProgressLines(run->board, p->extras->paths, p->printed,
                                 std::chrono::steady_clock::now(), &p->extras->jsonState);
    p->err->flush();
  }
  if (p->drawProgress && p->printed < count) {
    std::string line = ProgressLine(*run, p->printed);
    if (!p->progressShown || line != p->lastProgress) {
      *p->err << line;
      p->err->flush();
      p->lastProgress = line;
    }
    p->progressShown = true;
  }
}

// Runs one pass over the queued items on up to jobs worker threads, printing as files
// finish. Threads that cannot be started mean fewer workers; with none, this thread works.
// With abandonOnStop, a stop during the analysis waits kStopGrace for the workers and then
// leaves them running (they only read) and returns true; the caller ends the process.
bool RunPass(BatchRun* run, int pass, size_t jobs, Printer* printer, bool abandonOnStop) {
  run->pass = pass;
  run->next = 0;
  run->passDone = 0;
  std::vector<ThreadHandle> threads;
  size_t wanted = std::min(jobs, run->queue.size());
  for (size_t w = 0; w < wanted; ++w) {
    ThreadHandle thread;
    if (!run->system->StartThread(Worker, run, &thread)) break;
    threads.push_back(thread);
  }
  if (threads.empty()) Worker(run);
  bool mayAbandon = abandonOnStop && pass == kPassAnalyse && !threads.empty();
  std::chrono::steady_clock::time_point stopSeen{};
  std::unique_lock<std::mutex> lock(run->mutex);
  for (;;) {
    PrintFinished(run, printer);
    if (run->passDone == run->queue.size()) break;
    if (mayAbandon && StopSignalReceived() != 0) {
      auto now = std::chrono::steady_clock::now();
      if (stopSeen == std::chrono::steady_clock::time_point{}) stopSeen = now;
      if (now - stopSeen >= kStopGrace) return true;
    }
    // A signal cannot wake this wait, so a pass that may be left looks for it more often.
    run->changed.wait_for(lock, mayAbandon ? kStopPoll : kPrintInterval);
  }
  lock.unlock();
  for (const ThreadHandle& thread : threads) run->system->JoinThread(thread);
  return false;
}

// Key of an output name: the folder's identity and the last part of the name, so that two
// spellings of one folder give one key.
struct OutputKey {
  FileIdentity folder;
  std::string name;
  bool operator<(const OutputKey& o) const {
    return std::tie(folder.device, folder.inode, name) <
           std::tie(o.folder.device, o.folder.inode, o.name);
  }
};

OutputKey KeyOf(FileOps& files, const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  OutputKey key;
  key.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!files.Identify(folder, &key.folder)) key.name = path;  // no folder: the name as it stands
  return key;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Why file i's output may not be written, or "" when it may: a name that is an input of
// another file of the run, or a name an earlier file of the run writes. An output that is
// the file's own input is left to the output's own refusal.
std::string RunRefusal(const BatchRun& run, FileOps& files, size_t i,
                       const std::map<OutputKey, size_t>& claimed) {
  const FileWork& work = run.work[i];
  std::string label = PrintableName(run.items[i].path);
  for (const std::string& name : work.outputNames) {
    FileIdentity id;
    bool exists = files.Identify(name, &id);
    bool own = exists && run.inputs[i].known && SameFile(id, run.inputs[i].id);
    for (size_t j = 0; exists && !own && j < run.inputs.size(); ++j) {
      if (j == i || !run.inputs[j].known || !SameFile(id, run.inputs[j].id)) continue;
      std::string output = name == run.items[j].path ? "" : " " + PrintableName(name);
      return label + ": not written, its output" + output + " would replace " +
             PrintableName(run.items[j].path) + ", another input of this run\n";
    }
    auto hit = claimed.find(KeyOf(files, name));
    if (hit != claimed.end() && hit->second != i) {
      return label + ": not written, its output " + PrintableName(name) +
             " is also the output of " + PrintableName(run.items[hit->second].path) + "\n";
    }
  }
  return std::string();
}

// The check between the passes, in the order of the files: the first file to write a name
// keeps it. Refused files are finished with their message; the others are queued to write.
void CheckRunOutputs(BatchRun* run) {
  PosixFileOps files;
  std::map<OutputKey, size_t> claimed;
  run->queue.clear();
  for (size_t i = 0; i < run->items.size(); ++i) {
    FileWork& work = run->work[i];
    if (!work.analysed) continue;
    std::string refusal = RunRefusal(*run, files, i, claimed);
    if (refusal.empty()) {
      for (const std::string& name : work.outputNames) claimed.emplace(KeyOf(files, name), i);
      run->queue.push_back(i);
      continue;
    }
    std::lock_guard<std::mutex> lock(run->mutex);
    FileOutcome& outcome = run->outcomes[i];
    outcome.err += refusal;
    outcome.ok = false;
    outcome.done = true;
    run->board.permille[i].store(1000, std::memory_order_relaxed);
    DropWork(&work);
  }
}

}  // namespace

std::vector<BatchItem> ExpandInputs(const std::vector<std::string>& inputs) {
  std::vector<BatchItem> items;
  for (const std::string& input : inputs) {
    if (!IsDirectory(input)) {
      items.push_back({input, ""});
      continue;
    }
    DIR* dir = ::opendir(input.c_str());
    if (!dir) {
      items.push_back({input, "the folder cannot be read"});
      continue;
    }
    std::string prefix = input.back() == '/' ? input : input + "/";
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (HasRecordingExtension(name) && IsRegularFile(prefix + name)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    if (names.empty()) items.push_back({input, "the folder holds no recording"});
    for (const std::string& name : names) items.push_back({prefix + name, ""});
  }
  return items;
}

std::string ProgramDirectory() {
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

void InstallStopSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

int StopSignalReceived() { return gStopSignal.load(std::memory_order_relaxed); }

int RunBatch(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // The two passes hold each file's source open until its output is written: the soft limit
  // of open files goes up to the hard one, so a folder of many recordings does not run out.
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  BatchContext context;
  context.programDir = ProgramDirectory();
  context.showProgress = ::isatty(STDERR_FILENO) == 1;
  context.abandonOnStop = true;
  return RunBatchIn(context, argc, argv, out, err);
}

namespace {

// The config.cfg the run reads.
std::string RunConfigPath(const BatchContext& context) {
  return context.configPath.empty() ? ConfigPath(context.programDir, false) : context.configPath;
}

// The settings.json beside a config.cfg.
std::string StorePathBeside(const std::string& configPath) {
  size_t slash = configPath.rfind('/');
  std::string storeFolder = slash == std::string::npos ? "." : configPath.substr(0, slash);
  return storeFolder + "/settings.json";
}

// The language of the run's messages, set before anything is printed: the one settings.json
// names, else the one of the locale variables (the context's, or the process environment's).
void ChooseRunLanguage(const BatchContext& context, FileOps& configFiles) {
  AppSettings stored = DefaultSettings();
  ReadSettingsStore(configFiles, StorePathBeside(RunConfigPath(context)), &stored);
  const LocaleVariables* v = context.locale;
  SetCurrentLanguage(StartupLanguage(
      stored.language, v ? LanguageFromEnvironment(v->language, v->lcAll, v->lcMessages, v->lang)
                         : DesktopLanguage()));
}

// The run's settings: the defaults, config.cfg, the settings.json beside it, then the
// options; and the one memory budget of every memory-mode load, taken before any of them.
void LoadRunSettings(const BatchContext& context, const BatchOptions& options, FileOps& configFiles,
                     BatchRun* run) {
  run->settings = DefaultSettings();
  std::string configPath = RunConfigPath(context);
  ReadConfigFile(configFiles, configPath, &run->settings);
  // settings.json stands in the folder of the config.cfg that was read.
  ReadSettingsStore(configFiles, StorePathBeside(configPath), &run->settings);
  ApplyOptionsToSettings(options, &run->settings);
  run->budget.freeBytes = run->system->AvailablePhysicalMemory();
}

// The files of the run, each with its outcome, work and identity, and the progress board.
void ListRunFiles(const BatchOptions& options, FileOps& configFiles, BatchRun* run) {
  run->items = ExpandInputs(options.inputs);
  size_t count = run->items.size();
  run->outcomes.resize(count);
  run->work.resize(count);
  run->inputs.resize(count);
  for (size_t i = 0; i < count; ++i) {
    run->inputs[i].known = configFiles.Identify(run->items[i].path, &run->inputs[i].id);
  }
  run->board.fileCount = static_cast<int>(count);
  run->board.permille = std::make_unique<std::atomic<uint32_t>[]>(count);
}

// After the passes: the JSON plans, the report page, and the exit status (128 + the signal
// of a stopped run, which a run still analysing ends here and now).
int FinishRun(const BatchOptions& options, const RunExtras& extras, bool jsonArray,
              bool abandoned, Printer* printer, std::ostream& out, std::ostream& err) {
  if (options.planFormat == kPlanJson && !printer->plans.empty()) {
    out << DumpJson(jsonArray ? printer->plans : printer->plans[0]);
  } else if (options.planFormat == kPlanJson && jsonArray) {
    out << "[]\n";
  }
  out.flush();

  // A stopped run leaves no page: it would show files never looked at as failed.
  std::string reportProblem;
  if (!options.reportPath.empty() && StopSignalReceived() == 0 &&
      !WriteReportFile(options.reportPath, ReportHtml(extras.rows), &reportProblem)) {
    err << "spotlift-cut: " << options.reportPath << ": the report could not be written ("
        << reportProblem << ")\n";
    printer->allOk = false;
  }
  int signal = StopSignalReceived();
  if (signal != 0) {
    if (extras.json) {
      err << "{\"stopped\":true,\"signal\":" << signal << "}\n";
    } else {
      err << "spotlift-cut: stopped by signal " << signal << "\n";
    }
    if (abandoned) {
      // Workers still analyse (nothing is being written): the process ends here, before
      // the run they use goes away.
      out.flush();
      err.flush();
      ::_exit(128 + signal);
    }
    return 128 + signal;
  }
  return printer->allOk ? 0 : 1;
}

}  // namespace

int RunBatchIn(const BatchContext& context, int argc, const char* const* argv, std::ostream& out,
               std::ostream& err) {
  PosixFileOps configFiles;
  ChooseRunLanguage(context, configFiles);
  BatchOptions options;
  std::string parseOut, parseErr;
  int status = ParseBatchOptions(argc, argv, &options, &parseOut, &parseErr);
  out << parseOut;
  err << parseErr;
  if (status >= 0) return status;

  RealSystemServices realSystem;
  BatchRun run;
  run.options = &options;
  run.system = context.system ? context.system : &realSystem;
  run.programDir = context.programDir;
  LoadRunSettings(context, options, configFiles, &run);
  ListRunFiles(options, configFiles, &run);
  size_t count = run.items.size();

  size_t jobs = options.jobs > 0 ? static_cast<size_t>(options.jobs)
                                 : std::max<size_t>(1, run.system->WorkerThreadCount());
  bool anyDirectory = false;
  for (const std::string& input : options.inputs) anyDirectory = anyDirectory || IsDirectory(input);
  bool jsonArray = count > 1 || anyDirectory;

  RunExtras extras;
  extras.json = options.progressMode == kProgressJson;
  if (extras.json) run.board.stages = std::make_unique<StageProgress[]>(count);
  for (const BatchItem& item : run.items) extras.paths.push_back(item.path);
  std::string reportProblem;
  if (!options.reportPath.empty() &&
      !CheckReportPath(options.reportPath, extras.paths, &reportProblem)) {
    err << "spotlift-cut: --report: " << reportProblem << "\n";
    return 2;
  }

  Printer printer;
  printer.out = &out;
  printer.err = &err;
  printer.options = &options;
  printer.extras = &extras;
  printer.drawProgress = context.showProgress && !options.quiet &&
                         options.progressMode == kProgressBar;
  for (size_t i = 0; i < count; ++i) run.queue.push_back(i);
  bool abandoned = RunPass(&run, kPassAnalyse, jobs, &printer, context.abandonOnStop);
  if (options.planFormat == kPlanNone && StopSignalReceived() == 0) {
    CheckRunOutputs(&run);
    RunPass(&run, kPassWrite, jobs, &printer, false);
  }
  {
    // Files a stop left unfinished print what they have.
    std::lock_guard<std::mutex> lock(run.mutex);
    for (FileOutcome& outcome : run.outcomes) outcome.done = true;
    PrintFinished(&run, &printer);
  }
  if (!abandoned) {
    for (FileWork& work : run.work) DropWork(&work);
  }
  if (printer.progressShown) err << "\r\x1b[K";
  return FinishRun(options, extras, jsonArray, abandoned, &printer, out, err);
}

}  // namespace spl
