// The batch command: workers take the files one at a time, each with its own Document and
// platform objects; the calling thread prints each file's text in the order given and draws
// the progress bar.
#include "cli/batch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/console_ui.h"
#include "cli/plan_format.h"
#include "cli/progress_json.h"
#include "cli/report.h"
#include "doc/open_source.h"
#include "doc/settings_store.h"
#include "output/output.h"
#include "platform/posix_files.h"
#include "platform/recording_names.h"

namespace spl {

namespace {

// The signal that asked the run to stop, 0 while none; read by every worker.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int signal) {
  gStopSignal.store(signal, std::memory_order_relaxed);
  RequestOutputStop();
}

constexpr int kProgressBarCells = 30;          // width of the bar, in characters
constexpr auto kPrintInterval = std::chrono::milliseconds(100);  // progress redraw period

// What one file left to print.
struct FileOutcome {
  bool done = false;      // set under the run's mutex
  bool ok = false;
  std::string out;        // text for standard output
  std::string err;        // text for standard error
  bool hasJson = false;
  nlohmann::json json;
  std::vector<std::string> written;  // output files, in order
  bool hasRow = false;               // row holds the file's plan for --report
  ReportRow row;
};

// What every worker shares.
struct BatchRun {
  const BatchOptions* options = nullptr;
  AppSettings settings;
  std::string programDir;
  std::vector<BatchItem> items;
  std::vector<FileOutcome> outcomes;
  ProgressBoard board;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable changed;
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
      text += name + "  kept " + FormatClock(SegmentSteps(segments, false)) + "  cut " +
              FormatClock(SegmentSteps(segments, true)) + "\n";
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
    text += report.written[i] + "  kept " + FormatClock(k) + "  cut " + FormatClock(c) + "\n";
  }
  return text;
}

void ProcessFile(BatchRun* run, size_t index, FileOutcome* outcome) {
  const BatchOptions& options = *run->options;
  const BatchItem& item = run->items[index];
  if (!item.error.empty()) {
    outcome->err = item.path + ": " + item.error + "\n";
    return;
  }
  auto doc = std::make_unique<Document>();
  InitDocument(doc.get());
  doc->settings = run->settings;
  doc->measureFeatures = doc->settings.detector == kDetectorPrecise;

  PosixFileOps files;
  RealSystemServices system;
  ConsoleQueue queue;
  NullMedia media;
  ConsoleUi ui(item.path, &outcome->err, &run->board, static_cast<int>(index));
  Platform platform;
  platform.files = &files;
  platform.system = &system;
  platform.queue = &queue;
  platform.ui = &ui;
  platform.media = &media;
  platform.commandLine = run->programDir + "/spotlift-cut " + item.path;
  // The source file stays open from its Open to the end of this file's work.
  struct SourceCloser {
    Document* doc;
    FileOps* files;
    ~SourceCloser() { ReleaseSourceFile(&doc->source, *files); }
  } closer{doc.get(), &files};

  bool writing = options.planFormat == kPlanNone;
  ui.SetProgressPhase(0, writing ? 500 : 1000, kStageLoad);
  HeaderStatus opened = OpenDocumentSource(doc.get(), platform, item.path);
  if (opened != kHeaderAccepted) {
    // The result's message, with the file name, on standard error.
    if (ResultHasMessage(opened)) {
      std::string text = ResultMessageSjis(opened);
      if (!doc->refusalDetail.empty()) text += " (" + doc->refusalDetail + ")";
      ui.MessageBox(text, ResultCaptionSjis(opened));
    } else {
      outcome->err += item.path + ": cannot be opened\n";
    }
    return;
  }
  if (doc->source.claimedDataSize > doc->source.dataSize) {
    outcome->err += item.path + ": warning: the data chunk claims " +
                    std::to_string(doc->source.claimedDataSize) + " bytes, the file holds " +
                    std::to_string(doc->source.dataSize) + "; the recording is taken to end there\n";
  }
  if (doc->source.media && doc->source.media->corruptPackets > 0) {
    outcome->err += item.path + ": warning: " + std::to_string(doc->source.media->corruptPackets) +
                    " damaged packets were measured as silence\n";
  }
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

  ui.SetProgressPhase(500, 500, kStageWrite);
  OutputReport report =
      options.split
          ? WriteSplitOutput(doc->source, doc->envelope.present, doc->cuts, doc->settings,
                             files, &ui)
          : WriteJoinedOutput(doc->source, doc->envelope.present, doc->cuts, doc->settings,
                              files, &ui);
  outcome->out = WrittenLines(report, plan.segments, options.split);
  outcome->written = report.written;
  outcome->row.written = report.written;
  if (report.status == kOutputWritten) {
    outcome->ok = true;
    return;
  }
  if (report.status == kOutputInterrupted) {
    outcome->err += item.path + ": interrupted, the unfinished file was removed\n";
  } else if (ui.messageCount() == 0) {
    outcome->err += item.path + ": the output could not be written\n";
  }
}

void Worker(BatchRun* run) {
  for (;;) {
    size_t index = run->next.fetch_add(1);
    if (index >= run->items.size()) return;
    FileOutcome outcome;
    if (StopSignalReceived() == 0) ProcessFile(run, index, &outcome);
    run->board.permille[index].store(1000, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(run->mutex);
    outcome.done = true;
    run->outcomes[index] = std::move(outcome);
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
  std::vector<std::string> messages = MessagesOf(path, outcome->err);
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
  BatchContext context;
  context.programDir = ProgramDirectory();
  context.showProgress = ::isatty(STDERR_FILENO) == 1;
  return RunBatchIn(context, argc, argv, out, err);
}

int RunBatchIn(const BatchContext& context, int argc, const char* const* argv, std::ostream& out,
               std::ostream& err) {
  BatchOptions options;
  std::string parseOut, parseErr;
  int status = ParseBatchOptions(argc, argv, &options, &parseOut, &parseErr);
  out << parseOut;
  err << parseErr;
  if (status >= 0) return status;

  BatchRun run;
  run.options = &options;
  run.programDir = context.programDir;
  run.settings = DefaultSettings();
  PosixFileOps configFiles;
  std::string configPath =
      context.configPath.empty() ? ConfigPath(context.programDir, false) : context.configPath;
  ReadConfigFile(configFiles, configPath, &run.settings);
  // settings.json stands in the folder of the config.cfg that was read.
  size_t slash = configPath.rfind('/');
  std::string storeFolder = slash == std::string::npos ? "." : configPath.substr(0, slash);
  ReadSettingsStore(configFiles, storeFolder + "/settings.json", &run.settings);
  ApplyOptionsToSettings(options, &run.settings);

  run.items = ExpandInputs(options.inputs);
  size_t count = run.items.size();
  run.outcomes.resize(count);
  run.board.fileCount = static_cast<int>(count);
  run.board.permille = std::make_unique<std::atomic<uint32_t>[]>(count);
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

  int jobs = options.jobs > 0 ? options.jobs
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  size_t workers = std::min(static_cast<size_t>(jobs), count);
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) threads.emplace_back(Worker, &run);

  bool anyDirectory = false;
  for (const std::string& input : options.inputs) anyDirectory = anyDirectory || IsDirectory(input);
  bool jsonArray = count > 1 || anyDirectory;
  nlohmann::json plans = nlohmann::json::array();
  bool allOk = true;
  bool progressShown = false;  // the bar stands on the terminal's last line
  std::string lastProgress;

  size_t printed = 0;
  while (printed < count) {
    std::unique_lock<std::mutex> lock(run.mutex);
    run.changed.wait_for(lock, kPrintInterval, [&] { return run.outcomes[printed].done; });
    bool clearProgress = progressShown && run.outcomes[printed].done;
    if (clearProgress) {
      err << "\r\x1b[K";
      progressShown = false;
    }
    while (printed < count && run.outcomes[printed].done) {
      FileOutcome& outcome = run.outcomes[printed];
      out << outcome.out;
      out.flush();
      TakeOutcome(&extras, options, run.items[printed].path, &outcome, err);
      if (outcome.hasJson) plans.push_back(std::move(outcome.json));
      allOk = allOk && outcome.ok;
      outcome = FileOutcome{};
      outcome.done = true;
      ++printed;
    }
    if (extras.json) {
      err << JsonProgressLines(run.board, extras.paths, printed, std::chrono::steady_clock::now(),
                               &extras.jsonState);
      err.flush();
    }
    bool bar = context.showProgress && !options.quiet && options.progressMode == kProgressBar;
    if (bar && printed < count) {
      std::string line = ProgressLine(run, printed);
      if (!progressShown || line != lastProgress) {
        err << line;
        err.flush();
        lastProgress = line;
      }
      progressShown = true;
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (progressShown) err << "\r\x1b[K";

  if (options.planFormat == kPlanJson && !plans.empty()) {
    out << DumpJson(jsonArray ? plans : plans[0]);
  } else if (options.planFormat == kPlanJson && jsonArray) {
    out << "[]\n";
  }
  out.flush();

  // A stopped run leaves no page: it would show files never looked at as failed.
  if (!options.reportPath.empty() && StopSignalReceived() == 0 &&
      !WriteReportFile(options.reportPath, ReportHtml(extras.rows), &reportProblem)) {
    err << "spotlift-cut: " << options.reportPath << ": the report could not be written ("
        << reportProblem << ")\n";
    allOk = false;
  }
  int signal = StopSignalReceived();
  if (signal != 0) {
    if (extras.json) {
      err << "{\"stopped\":true,\"signal\":" << signal << "}\n";
    } else {
      err << "spotlift-cut: stopped by signal " << signal << "\n";
    }
    return 128 + signal;
  }
  return allOk ? 0 : 1;
}

}  // namespace spl
