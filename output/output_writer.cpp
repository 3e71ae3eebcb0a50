// The shared machinery of joined and split output: progress box, segment plans, the block
// copy and the safe replacement of output files through a temporary name.
#include "output/output_writer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/window_text.h"

namespace spl {

namespace {

// The progress box lies inside the volume graph.
constexpr int kBoxLeft = 370;
constexpr int kBoxTop = 260;
constexpr int kBoxRight = 630;
constexpr int kBoxBottom = 296;
constexpr int kLabelX = 380;
constexpr int kLabelY = 270;
constexpr int kSecondsX = 556;  // over the three full-width blanks before the last character
constexpr uint32_t kLightGrey = Rgb(192, 192, 192);
constexpr uint32_t kBlack = Rgb(0, 0, 0);

// 出力作業中　ソース位置　　　秒: the label in cells 0..21, the seconds field in 22..27 and
// the unit in cell 28, in both languages.
constexpr WindowText kProgressLabel = {
    "\x8f\x6f\x97\xcd\x8d\xec\x8b\xc6\x92\x86\x81\x40\x83\x5c\x81\x5b\x83\x58\x88\xca\x92\x75"
    "\x81\x40\x81\x40\x81\x40\x95\x62",
    "Writing: source at          s"};

// A temporary name keeps at most this much of the final file name, so that with its
// ".part-<pid>-<n>" it stays within the 255 bytes a file name may have.
constexpr size_t kTemporaryNameKeepBytes = 200;

// One transfer buffer for the disk copy per thread (the batch command writes several files at
// once), made at the thread's first copy and kept for the thread's life.
uint8_t* TransferBuffer() {
  thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kTransferBlockBytes]);
  return buffer.get();
}

std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

std::atomic<uint32_t> gTemporaryCounter{0};

bool StopRequested() { return gStopRequested.load(std::memory_order_relaxed); }

void ReportBytes(OutputRun* run, uint64_t bytes) {
  run->doneBytes += bytes;
  if (run->ui != nullptr) run->ui->ReportProgress(run->doneBytes, run->totalBytes);
}

// A transfer that failed (got < 0: errno tells why) or came up short (the system gave no
// reason, so none is kept).
Result ShortTransfer(int64_t got) {
  if (got >= 0) errno = 0;
  return kResultWriteFailed;
}

// Copies one plan to the output at fileOffset from the source file, in blocks of 1 MiB:
// blocks inside the data are copied file to file (in the kernel where it can), a block that
// reaches the silence past the data goes through the transfer buffer. The seconds field is
// drawn before each full block.
Result CopyFromDisk(OutputRun* run, int out, const SegmentPlan& plan, uint64_t fileOffset) {
  const SourceWave& source = *run->source;
  uint64_t total = plan.copyBytes + plan.silenceBytes;
  uint64_t sourceStart = source.dataOffset + plan.start;
  uint8_t* transfer = TransferBuffer();
  for (uint64_t pos = 0; pos < total; pos += kTransferBlockBytes) {
    if (StopRequested()) return kResultInterrupted;
    uint64_t chunk = std::min<uint64_t>(kTransferBlockBytes, total - pos);
    if (chunk == kTransferBlockBytes) DrawSourceSeconds(run->ui, sourceStart + pos, source.format);
    uint64_t copied = 0;
    if (pos + chunk <= plan.copyBytes) {
      // A block wholly inside the data: copied inside the kernel where the files allow.
      int64_t got = run->files->CopyRange(run->sourceHandle, sourceStart + pos, out,
                                          fileOffset + pos, static_cast<size_t>(chunk));
      if (got < 0 || static_cast<uint64_t>(got) != chunk) return ShortTransfer(got);
      ReportBytes(run, chunk);
      continue;
    }
    if (pos < plan.copyBytes) {
      copied = std::min(chunk, plan.copyBytes - pos);
      int64_t got = run->files->ReadAt(run->sourceHandle, sourceStart + pos, transfer,
                                       static_cast<size_t>(copied));
      // The size was known at the start; a read that comes up short now means the file
      // changed under the command, and its bytes are no longer the ones planned.
      if (got < 0 || static_cast<uint64_t>(got) != copied) return ShortTransfer(got);
    }
    if (copied < chunk) {
      std::memset(transfer + copied, run->silence, static_cast<size_t>(chunk - copied));
    }
    if (!run->files->WriteAt(out, fileOffset + pos, transfer, static_cast<size_t>(chunk))) {
      return kResultWriteFailed;
    }
    ReportBytes(run, chunk);
  }
  return kResultOk;
}

// Copies one plan from the in-memory image: one write of the copied bytes, then the
// silence. The seconds field is drawn once, for the segment's start byte.
Result CopyFromMemory(OutputRun* run, int out, const SegmentPlan& plan, uint64_t fileOffset) {
  if (StopRequested()) return kResultInterrupted;
  DrawSourceSeconds(run->ui, plan.start, run->source->format);
  if (plan.copyBytes > 0) {
    if (!run->files->WriteAt(out, fileOffset, run->source->image.get() + plan.start,
                             static_cast<size_t>(plan.copyBytes))) {
      return kResultWriteFailed;
    }
    ReportBytes(run, plan.copyBytes);
  }
  uint64_t at = fileOffset + plan.copyBytes;
  uint64_t left = plan.silenceBytes;
  uint8_t* transfer = TransferBuffer();
  if (left > 0) std::memset(transfer, run->silence, std::min<uint64_t>(left, kTransferBlockBytes));
  while (left > 0) {
    if (StopRequested()) return kResultInterrupted;
    uint64_t chunk = std::min<uint64_t>(left, kTransferBlockBytes);
    if (!run->files->WriteAt(out, at, transfer, static_cast<size_t>(chunk))) return kResultWriteFailed;
    ReportBytes(run, chunk);
    at += chunk;
    left -= chunk;
  }
  return kResultOk;
}

bool WriteHeader(OutputRun* run, int out, uint64_t dataBytes) {
  uint8_t header[kRf64HeaderBytes];
  size_t length = BuildOutputHeaderFor(run->source->format, dataBytes, header);
  return run->files->WriteAt(out, 0, header, length);
}

}  // namespace

bool OpenOutputTarget(FileOps& files, const std::string& finalName, OutputTarget* target) {
  target->temporary = TemporaryName(finalName);
  int handle = files.CreateUnnamed(FolderOf(finalName));
  if (handle >= 0) {
    target->handle = handle;
    target->unnamed = true;
    return true;
  }
  if (handle != kUnnamedUnsupported) return false;
  target->handle = files.CreateWrite(target->temporary);
  target->named = target->handle >= 0;
  return target->named;
}

bool CommitOutputTarget(FileOps& files, const std::string& finalName, OutputTarget* target) {
  bool ok = files.Sync(target->handle);
  if (ok && target->unnamed) {
    ok = files.LinkUnnamed(target->handle, target->temporary);
    target->named = ok;
  }
  bool closed = files.Close(target->handle);
  target->handle = -1;
  ok = ok && closed && files.Rename(target->temporary, finalName);
  if (!ok) return false;
  target->named = false;
  return files.SyncFolder(FolderOf(finalName));
}

void AbandonOutputTarget(FileOps& files, OutputTarget* target) {
  if (target->handle >= 0) files.Close(target->handle);
  target->handle = -1;
  if (target->named) files.Remove(target->temporary);
  target->named = false;
}

void RequestOutputStop() { gStopRequested.store(true, std::memory_order_relaxed); }
bool OutputStopRequested() { return StopRequested(); }
void ResetOutputStop() { gStopRequested.store(false, std::memory_order_relaxed); }


void DrawOutputProgressBox(UserInterface* ui) {
  if (ui == nullptr) return;
  Surface& surface = ui->WindowSurface();
  FillRect(&surface, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kLightGrey);
  SetTextColor(&surface, kBlack);
  SetBkColor(&surface, kLightGrey);
  TextOut(&surface, kLabelX, kLabelY, Localized(kProgressLabel));
  ui->UpdateWindow();
}

std::string SecondsFieldText(uint64_t seconds) {
  std::string text(6, ' ');
  uint64_t place = 1000;
  for (int cell = 2; cell < 6; ++cell, place /= 10) {
    if (seconds >= place || place == 1) {
      text[static_cast<size_t>(cell)] = static_cast<char>('0' + (seconds / place) % 10);
    }
  }
  return text;
}

void DrawSourceSeconds(UserInterface* ui, uint64_t offset, const WaveFormat& format) {
  if (ui == nullptr) return;
  uint64_t bytesPerSecond = static_cast<uint64_t>(format.sampleRate) *
                            (format.bitsPerSample / 8) * format.channels;
  uint64_t seconds = bytesPerSecond == 0 ? 0 : offset / bytesPerSecond;
  Surface& surface = ui->WindowSurface();
  TextOut(&surface, kSecondsX, kLabelY, SecondsFieldText(seconds));
  ui->UpdateWindow();
}

bool IsSourceFile(FileOps& files, const SourceWave& source, const std::string& name) {
  if (name == source.path) return true;
  FileIdentity nameId;
  if (!files.Identify(name, &nameId)) return false;
  // The file that was loaded, even when another has taken its path since.
  if (source.fileHandle >= 0 && source.loadedStamp.device == nameId.device &&
      source.loadedStamp.inode == nameId.inode) {
    return true;
  }
  FileIdentity sourceId;
  if (!files.Identify(source.path, &sourceId)) return false;
  return sourceId.device == nameId.device && sourceId.inode == nameId.inode;
}

bool PrepareOutput(bool envelopePresent, const CutList& cuts, SegmentList* list,
                   OutputReport* report) {
  if (!envelopePresent) {
    report->status = kOutputNothingLoaded;
    return false;
  }
  BuildSegmentList(cuts, list);
  CountSteps(*list, report);
  // A file of no kept stretch holds nothing worth having: none is written.
  if (!AnySegmentKept(*list)) {
    report->status = kOutputNothingKept;
    return false;
  }
  return true;
}

bool StartOutputRun(const SourceWave& source, FileOps& files, UserInterface* ui,
                    const SegmentList& list, const std::vector<int>& kept, OutputRun* run,
                    std::vector<SegmentPlan>* plans, OutputReport* report) {
  report->status = BeginOutputRun(source, files, ui, run);
  if (report->status != kOutputWritten) {
    report->file = report->status == kOutputSourceChanged ? source.path : "";
    return false;
  }
  // The working panel only for a run that writes: a refusal shows its box alone.
  DrawOutputProgressBox(ui);
  for (int r : kept) {
    SegmentPlan plan = PlanSegment(*run, list.segments[r]);
    run->totalBytes += plan.copyBytes + plan.silenceBytes;
    plans->push_back(plan);
  }
  return true;
}

void RecordFileResult(const OutputRun& run, const std::string& name, Result result,
                      OutputReport* report) {
  report->status = result;
  if (result == kResultOk) {
    report->written.push_back(name);
  } else if (result == kResultWriteFailed) {
    report->file = name;
    report->systemError = run.systemError;
  }
}

std::vector<int> KeptSegments(const SegmentList& list) {
  std::vector<int> kept;
  for (int r = 0; r < list.count; ++r) {
    if (!list.segments[r].cut) kept.push_back(r);
  }
  return kept;
}

bool AnySegmentKept(const SegmentList& list) {
  for (int r = 0; r < list.count; ++r) {
    if (!list.segments[r].cut) return true;
  }
  return false;
}

void CountSteps(const SegmentList& list, OutputReport* report) {
  report->keptSteps = SegmentSteps(list, false);
  report->cutSteps = SegmentSteps(list, true);
}

OutputStatus BeginOutputRun(const SourceWave& source, FileOps& files, UserInterface* ui,
                            OutputRun* run) {
  run->source = &source;
  run->files = &files;
  run->ui = ui;
  run->fromMemory = source.image != nullptr;
  run->bytesPerFrame = BytesPerFrame(source.format);
  run->silence = source.format.bitsPerSample == 8 ? 128 : 0;
  run->presentBytes = source.dataSize;
  run->shortSource = false;

  if (run->fromMemory) {
    // The image is what loading found; the source file is not opened again.
    uint64_t held = std::min<uint64_t>(source.heldBytes, source.imageBytes);
    if (held < source.dataSize) {
      run->presentBytes = held;
      run->shortSource = true;
    }
    return kOutputWritten;
  }
  // The file is read through the handle held since the load, never opened again by its
  // path: a file put in its place since then is not copied.
  FileStamp now;
  if (source.fileHandle < 0 || !files.StampOf(source.fileHandle, &now)) return kOutputWriteFailed;
  if (!SameStamp(now, source.loadedStamp)) return kOutputSourceChanged;
  uint64_t held = now.sizeBytes > source.dataOffset ? now.sizeBytes - source.dataOffset : 0;
  if (held < source.dataSize) {
    run->presentBytes = held;
    run->shortSource = true;
  }
  run->sourceHandle = source.fileHandle;
  return kOutputWritten;
}

SegmentPlan PlanSegment(const OutputRun& run, const Segment& segment) {
  const SourceWave& source = *run.source;
  ByteRange64 range = SegmentBytes64(segment, source.format);
  SegmentPlan plan;
  plan.start = range.start;
  uint64_t end = range.start + range.length;
  if (run.shortSource) {
    uint64_t b = run.bytesPerFrame;
    uint64_t held = b == 0 ? 0 : run.presentBytes - run.presentBytes % b;
    plan.copyBytes = range.start < held ? std::min(end, held) - range.start : 0;
    plan.silenceBytes = 0;
  } else {
    uint64_t valid = source.dataSize;
    plan.copyBytes = range.start < valid ? std::min(end, valid) - range.start : 0;
    plan.silenceBytes = range.length - plan.copyBytes;
  }
  return plan;
}

std::string FolderOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string TemporaryName(const std::string& finalName) {
  size_t slash = finalName.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string folder = finalName.substr(0, nameStart);
  std::string name = finalName.substr(nameStart);
  if (name.size() > kTemporaryNameKeepBytes) {
    size_t cut = kTemporaryNameKeepBytes;
    while (cut > 0 && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    name.resize(cut);
  }
  uint32_t n = gTemporaryCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  return folder + "." + name + ".part-" + std::to_string(static_cast<long>(::getpid())) + "-" +
         std::to_string(n);
}

Result WriteOutputFile(OutputRun* run, const std::string& finalName,
                           const SegmentPlan* plans, int planCount, bool headerFirst) {
  if (StopRequested()) return kResultInterrupted;
  FileOps& files = *run->files;
  OutputTarget target;
  errno = 0;
  run->systemError = 0;
  if (!OpenOutputTarget(files, finalName, &target)) {
    run->systemError = errno;
    return kResultWriteFailed;
  }
  errno = 0;  // a missing unnamed-file support is no reason for a later failure
  int out = target.handle;

  uint64_t dataBytes = 0;
  for (int i = 0; i < planCount; ++i) dataBytes += plans[i].copyBytes + plans[i].silenceBytes;
  // The data begin after the header the total size needs, known before anything is written.
  uint64_t headerBytes = OutputHeaderBytes(dataBytes);

  Result result = kResultOk;
  if (headerFirst && !WriteHeader(run, out, dataBytes)) result = kResultWriteFailed;
  uint64_t written = 0;
  for (int i = 0; i < planCount && result == kResultOk; ++i) {
    uint64_t at = headerBytes + written;
    result = run->fromMemory ? CopyFromMemory(run, out, plans[i], at)
                             : CopyFromDisk(run, out, plans[i], at);
    written += plans[i].copyBytes + plans[i].silenceBytes;
  }
  // The joined file's header is written once, after its data, with the final sizes.
  if (result == kResultOk && !headerFirst && !WriteHeader(run, out, written)) result = kResultWriteFailed;
  if (result == kResultOk && StopRequested()) result = kResultInterrupted;
  if (result == kResultOk && !CommitOutputTarget(files, finalName, &target)) result = kResultWriteFailed;
  if (result != kResultOk) {
    if (result == kResultWriteFailed) run->systemError = errno;
    AbandonOutputTarget(files, &target);
    return result;
  }
  return kResultOk;
}

}  // namespace spl
