// Loading: reads the sample data from disk in 10-second blocks or into memory, builds the
// VolumeEnvelope with the volume kernels on several threads, and draws the progress lines.
#include "source/loader.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/window_text.h"
#include "source/volume_kernels.h"

namespace spl {

namespace {

// ---- progress panel and lines ---------------------------------------------------------------

constexpr int kPanelLeft = 316, kPanelTop = 196, kPanelRight = 684, kPanelBottom = 340;
constexpr uint32_t kPanelDark = Rgb(48, 48, 48);
constexpr uint32_t kPanelGrey = Rgb(192, 192, 192);
constexpr int kLineX = 320;
constexpr int kReadLineY = 200, kMeasureLineY = 220;
constexpr int kLaterLineYs[] = {240, 280, 300};  // completed by the analysis at x = 336
constexpr int kCounterEndX = 544;                // the counter ends where 秒 begins
constexpr size_t kCounterCells = 5;              // four digits of the block and a 0
constexpr size_t kCounterRoomCells = 6;          // the full-width spaces before 秒
constexpr int kCounterMinX = kCounterEndX - static_cast<int>(kCounterRoomCells) * 8;

// The reading line's label ends at cell 22 (x = 496), the counter has the six cells after it
// and the seconds unit stands at x = 544; the English lines keep that layout.
// ・ファイルを読み込み中　　　秒
constexpr WindowText kReadingSeconds = {
    "\x81\x45\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86"
    "\x81\x40\x81\x40\x81\x40\x95\x62",
    "\x81\x45Reading the file          s"};
// ・ファイルを読み込み中
constexpr WindowText kReading = {
    "\x81\x45\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86",
    "\x81\x45Reading the file"};
// 　音量取得処理中 (a full-width space in place of the bullet)
constexpr WindowText kMeasuringPending = {
    "\x81\x40\x89\xb9\x97\xca\x8e\xe6\x93\xbe\x8f\x88\x97\x9d\x92\x86",
    "  Measuring the volume"};
// ・音量取得処理中
constexpr WindowText kMeasuring = {
    "\x81\x45\x89\xb9\x97\xca\x8e\xe6\x93\xbe\x8f\x88\x97\x9d\x92\x86",
    "\x81\x45Measuring the volume"};
// 秒, drawn after a counter too long for its cells
constexpr WindowText kSecondsUnit = {"\x95\x62", "s"};
// ・
const char kBulletSjis[] = "\x81\x45";

void Line(UserInterface* ui, int x, int y, const char* sjis) {
  TextOut(&ui->WindowSurface(), x, y, sjis, std::strlen(sjis));
}

void PreparePanel(UserInterface* ui) {
  if (!ui) return;
  Surface& surface = ui->WindowSurface();
  FillRect(&surface, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kPanelDark);
  ui->UpdateWindow();
  FillRect(&surface, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, kPanelGrey);
  ui->UpdateWindow();
}

void DrawDiskLines(UserInterface* ui) {
  if (!ui) return;
  SetTextColor(&ui->WindowSurface(), Rgb(0, 0, 0));
  SetBkColor(&ui->WindowSurface(), kPanelGrey);
  Line(ui, kLineX, kReadLineY, Localized(kReadingSeconds));
  Line(ui, kLineX, kMeasureLineY, Localized(kMeasuringPending));
  for (int y : kLaterLineYs) Line(ui, kLineX, y, kBulletSjis);
  ui->UpdateWindow();
}

void DrawMemoryLines(UserInterface* ui) {
  if (!ui) return;
  SetTextColor(&ui->WindowSurface(), Rgb(0, 0, 0));
  SetBkColor(&ui->WindowSurface(), kPanelGrey);
  Line(ui, kLineX, kReadLineY, Localized(kReading));
  Line(ui, kLineX, kMeasureLineY, kBulletSjis);
  for (int y : kLaterLineYs) Line(ui, kLineX, y, kBulletSjis);
  ui->UpdateWindow();
}

// The seconds read so far before block: its number followed by a 0, right-aligned in five
// cells that end where 秒 begins ("   00", "   10", "12340"). A longer number grows to the
// left over the spaces before 秒; one longer than they hold starts after 中 and 秒 moves
// right behind it, so that no cell covers another.
void DrawCounter(UserInterface* ui, uint32_t block) {
  if (!ui) return;
  std::string text = std::to_string(block) + "0";
  if (text.size() < kCounterCells) text.insert(0, kCounterCells - text.size(), ' ');
  const int width = static_cast<int>(text.size()) * kCellWidth;
  const int x = std::max(kCounterMinX, kCounterEndX - width);
  TextOut(&ui->WindowSurface(), x, kReadLineY, text);
  if (x + width > kCounterEndX) {
    TextOut(&ui->WindowSurface(), x + width, kReadLineY, Localized(kSecondsUnit));
  }
  ui->UpdateWindow();
}

// ---- what both loaders derive from the format ---------------------------------------------

constexpr uint32_t kBlockSeconds = 10;                             // one disk read block
constexpr uint32_t kStepsPerBlock = kBlockSeconds * kStepsPerSecond;  // 2,000 entries
constexpr double kMemoryModeDataLimit = 2000000000.0;  // larger data is always read from disk
constexpr double kMemoryHeadroomFactor = 1.1;          // free memory must exceed the data by 10 %
constexpr double kMemoryHeadroomBytes = 16777216.0;    // ... and another 16 MiB
constexpr uint32_t kMaxLoadThreads = 8;  // beyond this the file reads, not the kernels, limit
// With a block consumer the blocks' own work, not the reads, limits: up to this many threads.
constexpr uint32_t kMaxConsumerThreads = 16;
constexpr uint64_t kReadBufferBudget = uint64_t{256} << 20;  // all disk read buffers together
constexpr uint64_t kImagePartBytes = uint64_t{16} << 20;     // least bytes per image read part
constexpr uint32_t kKernelPartEntries = 16384;               // least entries per kernel part

struct LoadPlan {
  uint32_t length = 0;          // N, entries to measure
  uint32_t bytesPerSample = 2;  // 2 or 1
  uint8_t silence = 0;          // byte value of silence: 0 (16-bit) or 128 (8-bit)
  uint64_t blockBytes = 0;      // R: 10 seconds of sample data
  uint32_t blockCount = 0;      // K + 1 read blocks, the last one partial
  KernelParams kernel;          // steps, window, stride and alignment of every call
  uint32_t reach = 0;           // bytes a window may read from its start
  uint64_t dataOffset = 0;      // file offset of the first sample byte
  uint64_t dataSize = 0;        // bytes of sample data of the source
  uint64_t heldBytes = 0;       // bytes of the data the file holds (<= dataSize)
  bool sizeKnown = false;       // the file's size was known, so a short read is an error
  const BlockConsumer* consumer = nullptr;  // optional reader of every block's bytes
};

// Hands block b's bytes to the plan's consumer, if any.
void ConsumeBlock(const LoadPlan& plan, uint64_t blockStart, const uint8_t* bytes,
                  uint64_t availableBytes) {
  if (!plan.consumer || !plan.consumer->consume || blockStart >= plan.heldBytes) return;
  uint64_t owned = std::min(plan.blockBytes, plan.heldBytes - blockStart);
  plan.consumer->consume(plan.consumer->context, bytes, blockStart, owned,
                         std::max(owned, availableBytes));
}

// Bytes a disk read of the block at blockStart needs for the consumer: the held part of the
// block and its look-ahead.
uint64_t ConsumerNeed(const LoadPlan& plan, uint64_t blockStart) {
  if (!plan.consumer || blockStart >= plan.heldBytes) return 0;
  return std::min(plan.blockBytes, plan.heldBytes - blockStart) + plan.consumer->reachBytes;
}

LoadPlan MakePlan(const SourceWave& source, int32_t sampleCountChoice, FileOps& files,
                  int handle) {
  LoadPlan plan;
  const WaveFormat& f = source.format;
  plan.length = EnvelopeLength(source.dataSize, f);
  plan.bytesPerSample = f.bitsPerSample == 8 ? 1 : 2;
  plan.silence = plan.bytesPerSample == 1 ? 128 : 0;
  uint64_t stride = uint64_t{f.channels} * plan.bytesPerSample;
  uint64_t bytesPerSecond = uint64_t{f.sampleRate} * stride;
  plan.blockBytes = bytesPerSecond * kBlockSeconds;
  uint64_t wholeBlocks = bytesPerSecond ? source.dataSize / bytesPerSecond / kBlockSeconds : 0;
  uint64_t blocksForSteps = (uint64_t{plan.length} + kStepsPerBlock - 1) / kStepsPerBlock;
  plan.blockCount = static_cast<uint32_t>(std::max(wholeBlocks + 1, blocksForSteps));

  plan.kernel.stepWhole = static_cast<uint32_t>(bytesPerSecond / kStepsPerSecond);
  plan.kernel.stepFraction =
      static_cast<uint32_t>(((bytesPerSecond % kStepsPerSecond) << 32) / kStepsPerSecond);
  plan.kernel.stride = static_cast<uint32_t>(stride);
  plan.kernel.window = static_cast<uint32_t>(stride * FramesPerValue(sampleCountChoice));
  // Mono and stereo keep the kernels' own alignment; wider frames start on a frame.
  plan.kernel.alignment = f.channels > 2 ? static_cast<uint32_t>(stride) : 0;
  plan.reach = KernelReach(plan.kernel, plan.bytesPerSample);

  plan.dataOffset = source.dataOffset;
  plan.dataSize = source.dataSize;
  plan.heldBytes = source.dataSize;
  int64_t fileSize = files.SizeOf(handle);
  if (fileSize >= 0) {
    plan.sizeKnown = true;
    uint64_t size = static_cast<uint64_t>(fileSize);
    plan.heldBytes = size > plan.dataOffset ? std::min<uint64_t>(size - plan.dataOffset, plan.dataSize) : 0;
  }
  return plan;
}

uint64_t WindowStart(const LoadPlan& plan, uint64_t k) {
  return KernelWindowStart(plan.kernel, k, plan.bytesPerSample);
}

// The first entry (position counted from 0) whose window starts at or after limitBytes: it
// and every later one read only silence there, so they measure 0.
uint64_t FirstEntryFrom(const LoadPlan& plan, uint64_t limitBytes) {
  uint64_t alignment = KernelAlignment(plan.kernel, plan.bytesPerSample);
  unsigned __int128 aligned = (limitBytes + alignment - 1) / alignment * alignment;
  unsigned __int128 step = (static_cast<unsigned __int128>(plan.kernel.stepWhole) << 32) |
                           plan.kernel.stepFraction;
  unsigned __int128 k = ((aligned << 32) + step - 1) / step;
  return k > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(k);
}

void RunKernel(const LoadPlan& plan, const KernelParams& params) {
  if (plan.bytesPerSample == 1) {
    VolumeKernel8(params);
  } else {
    VolumeKernel16(params);
  }
}

// Reads byteCount bytes of sample data at dataStart (from the first sample byte) into out,
// within dataSize; what lies past the data or past the end of the file becomes silence.
// False when the read fails or comes up short of what the file holds.
bool ReadData(const LoadPlan& plan, FileOps& files, int handle, uint64_t dataStart,
              uint8_t* out, uint64_t byteCount) {
  uint64_t want = dataStart < plan.dataSize ? std::min<uint64_t>(byteCount, plan.dataSize - dataStart) : 0;
  uint64_t got = 0;
  if (want > 0) {
    int64_t n = files.ReadAt(handle, plan.dataOffset + dataStart, out, want);
    if (n < 0) return false;
    got = std::min<uint64_t>(static_cast<uint64_t>(n), want);
    uint64_t held = dataStart < plan.heldBytes ? std::min(want, plan.heldBytes - dataStart) : 0;
    if (plan.sizeKnown && got < held) return false;
  }
  std::memset(out + got, plan.silence, byteCount - got);
  return true;
}

// ---- threads -------------------------------------------------------------------------------

uint32_t ThreadsWanted(SystemServices& system, bool consuming = false) {
  return std::clamp<uint32_t>(system.WorkerThreadCount(), 1, consuming ? kMaxConsumerThreads : kMaxLoadThreads);
}

// Worker threads started through the system services, which report failure instead of
// throwing; the callers run with whatever number could be started.
struct ThreadGroup {
  ThreadHandle threads[kMaxConsumerThreads];
  uint32_t count = 0;
};

void StartThreads(SystemServices& system, ThreadGroup* group, uint32_t wanted, ThreadBody body,
                  void* context) {
  while (group->count < wanted && group->count < kMaxConsumerThreads) {
    if (!system.StartThread(body, context, &group->threads[group->count])) break;
    ++group->count;
  }
}

void JoinThreads(SystemServices& system, ThreadGroup* group) {
  for (uint32_t i = 0; i < group->count; ++i) system.JoinThread(group->threads[i]);
  group->count = 0;
}

// Parts 0..parts-1 of one task, run on the calling thread and up to threads - 1 more.
struct PartedTask {
  void (*run)(void* context, uint32_t part) = nullptr;
  void* context = nullptr;
  uint32_t parts = 0;
  std::atomic<uint32_t> next{0};
};

void* RunParts(void* arg) {
  auto* task = static_cast<PartedTask*>(arg);
  for (uint32_t part = task->next++; part < task->parts; part = task->next++) {
    task->run(task->context, part);
  }
  return nullptr;
}

void RunParted(SystemServices& system, PartedTask* task, bool consuming = false) {
  uint32_t threads = ThreadsWanted(system, consuming);
  ThreadGroup group;
  if (threads > 1 && task->parts > 1) {
    StartThreads(system, &group, std::min(threads, task->parts) - 1, RunParts, task);
  }
  RunParts(task);
  JoinThreads(system, &group);
}

// ---- LoadFromDisk --------------------------------------------------------------------------

struct DiskJob {
  const LoadPlan* plan = nullptr;
  FileOps* files = nullptr;
  SystemServices* system = nullptr;
  int handle = -1;
  uint16_t* entries = nullptr;
  uint64_t bufferBytes = 0;          // one block's bytes with the look-ahead of its last window
  std::vector<uint8_t*> buffers;     // one per worker
  std::atomic<uint32_t> nextBlock{0};
  std::atomic<uint32_t> nextWorker{0};
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> blockDone;    // guarded by lock
  uint32_t blocksDone = 0;           // guarded by lock
  bool failed = false;               // guarded by lock: a read failed, stop
  bool stopped = false;              // guarded by lock: the run was asked to stop
};

// Measures the entries of block b into the envelope. Windows of the block's last steps read
// past the block: the buffer holds the block and the reach of its last window. Blocks and
// entries whose windows start past the data the file holds measure 0 and are left as they are.
bool MeasureBlock(DiskJob* job, uint32_t b, uint8_t* buffer) {
  const LoadPlan& plan = *job->plan;
  uint64_t first = uint64_t{b} * kStepsPerBlock;
  if (first >= plan.length) return true;
  uint64_t count = std::min<uint64_t>(kStepsPerBlock, plan.length - first);
  uint64_t blockStart = uint64_t{b} * plan.blockBytes;
  if (blockStart >= plan.heldBytes) return true;
  count = std::min(count, FirstEntryFrom(plan, plan.heldBytes - blockStart));
  if (count == 0) return true;
  uint64_t need = std::max(WindowStart(plan, count - 1) + plan.reach, ConsumerNeed(plan, blockStart));
  if (!ReadData(plan, *job->files, job->handle, blockStart, buffer, need)) return false;
  ConsumeBlock(plan, blockStart, buffer, need);
  KernelParams params = plan.kernel;
  params.buffer = buffer;
  params.output = job->entries + first;
  params.count = static_cast<uint32_t>(count);
  params.startPosition = 0;  // each block starts its own position, exact at 2,000 steps a block
  RunKernel(plan, params);
  return true;
}

void* DiskWorker(void* arg) {
  auto* job = static_cast<DiskJob*>(arg);
  uint8_t* buffer = job->buffers[job->nextWorker++];
  for (;;) {
    uint32_t b = job->nextBlock++;
    if (b >= job->plan->blockCount) break;
    bool stop = job->system->StopRequested();
    bool ok = stop || MeasureBlock(job, b, buffer);
    std::lock_guard<std::mutex> hold(job->lock);
    if (stop) {
      job->stopped = true;
    } else if (ok) {
      job->blockDone[b] = 1;
      ++job->blocksDone;
    } else {
      job->failed = true;
    }
    job->changed.notify_all();
    if (job->failed || job->stopped) break;
  }
  return nullptr;
}

// Blocks that hold entries to measure.
uint32_t BlocksToMeasure(const LoadPlan& plan) {
  uint64_t byEntries = (uint64_t{plan.length} + kStepsPerBlock - 1) / kStepsPerBlock;
  uint64_t byData = plan.blockBytes ? (plan.heldBytes + plan.blockBytes - 1) / plan.blockBytes : 0;
  return static_cast<uint32_t>(std::min<uint64_t>({byEntries, byData, plan.blockCount}));
}

struct OwnedBuffers {
  std::vector<uint8_t*> list;
  ~OwnedBuffers() {
    for (uint8_t* b : list) delete[] b;
  }
};

LoadPath LoadFromDisk(const LoadPlan& plan, FileOps& files, SystemServices& system,
                      UserInterface* ui, int handle, VolumeEnvelope* envelope) {
  DrawDiskLines(ui);
  DiskJob job;
  job.plan = &plan;
  job.files = &files;
  job.system = &system;
  job.handle = handle;
  job.entries = envelope->entries();
  job.blockDone.assign(plan.blockCount, 0);
  uint32_t measured = BlocksToMeasure(plan);
  if (measured > 0) {
    uint64_t lastOfBlock = std::min<uint64_t>(kStepsPerBlock, plan.length) - 1;
    job.bufferBytes = WindowStart(plan, lastOfBlock) + plan.reach;
    job.bufferBytes = std::max(job.bufferBytes, ConsumerNeed(plan, 0));
  }

  // Workers, each with its own read buffer; the calling thread draws the counter in order.
  OwnedBuffers owned;
  uint32_t workers = 0;
  if (measured >= 2) {
    uint64_t byBudget = std::max<uint64_t>(1, kReadBufferBudget / std::max<uint64_t>(1, job.bufferBytes));
    workers = static_cast<uint32_t>(
        std::min<uint64_t>({ThreadsWanted(system, plan.consumer != nullptr), measured, byBudget}));
  }
  if (measured > 0) {
    uint32_t buffersWanted = std::max<uint32_t>(workers, 1);
    while (owned.list.size() < buffersWanted) {
      uint8_t* buffer = system.AllocateBytes(job.bufferBytes);
      if (!buffer) break;
      owned.list.push_back(buffer);
    }
    if (owned.list.empty()) return kLoadFailedMemory;
    workers = std::min<uint32_t>(workers, static_cast<uint32_t>(owned.list.size()));
  }
  job.buffers = owned.list;
  ThreadGroup group;
  if (workers >= 2) StartThreads(system, &group, workers, DiskWorker, &job);
  bool threaded = group.count > 0;

  // Between blocks the calling thread looks at the stop request, so a stop ends the load
  // within one block's read.
  bool failed = false, stopped = false;
  for (uint32_t b = 0; b < plan.blockCount && !failed && !stopped; ++b) {
    if (threaded && b > 0) {
      std::unique_lock<std::mutex> hold(job.lock);
      job.changed.wait(hold, [&] { return job.blockDone[b - 1] != 0 || job.failed || job.stopped; });
      failed = job.failed;
      stopped = job.stopped;
      if (failed || stopped) break;
    }
    if (system.StopRequested()) {
      stopped = true;
      break;
    }
    DrawCounter(ui, b);
    if (ui) ui->ReportProgress(b, plan.blockCount);
    if (!threaded && b < measured && !MeasureBlock(&job, b, job.buffers[0])) failed = true;
  }
  if (threaded) {
    {
      std::unique_lock<std::mutex> hold(job.lock);
      if (stopped) job.stopped = true;  // the workers take no further block
      job.changed.wait(hold, [&] {
        return job.failed || job.stopped || job.blocksDone == plan.blockCount;
      });
      failed = failed || job.failed;
      stopped = stopped || job.stopped;
    }
    JoinThreads(system, &group);
  }
  if (stopped) return kLoadStopped;
  if (failed) return kLoadFailedRead;
  if (ui) ui->ReportProgress(plan.blockCount, plan.blockCount);
  return kLoadedFromDisk;
}

// ---- LoadIntoMemory ------------------------------------------------------------------------

struct MemoryJob {
  const LoadPlan* plan = nullptr;
  FileOps* files = nullptr;
  SystemServices* system = nullptr;
  int handle = -1;
  uint8_t* image = nullptr;
  uint64_t imageBytes = 0;            // the image's bytes, data and silence after it
  uint64_t partBytes = 0;             // image read part
  uint32_t partEntries = 0;           // kernel part
  uint64_t measuredEntries = 0;       // entries whose windows start inside the held data
  uint16_t* entries = nullptr;
  std::atomic<bool> readFailed{false};
  std::atomic<bool> stopped{false};   // the run was asked to stop
};

// Reads one part of the image in pieces of kImagePartBytes, looking at the stop request
// between them.
void ReadImagePart(void* context, uint32_t part) {
  auto* job = static_cast<MemoryJob*>(context);
  const LoadPlan& plan = *job->plan;
  uint64_t start = uint64_t{part} * job->partBytes;
  uint64_t end = start + std::min<uint64_t>(job->partBytes, plan.dataSize - start);
  for (uint64_t at = start; at < end; at += kImagePartBytes) {
    if (job->readFailed || job->stopped) return;
    if (job->system->StopRequested()) {
      job->stopped = true;
      return;
    }
    uint64_t bytes = std::min<uint64_t>(kImagePartBytes, end - at);
    if (!ReadData(plan, *job->files, job->handle, at, job->image + at, bytes)) {
      job->readFailed = true;
    }
  }
}

void MeasureImagePart(void* context, uint32_t part) {
  auto* job = static_cast<MemoryJob*>(context);
  const LoadPlan& plan = *job->plan;
  if (job->stopped || job->system->StopRequested()) {
    job->stopped = true;
    return;
  }
  uint64_t first = uint64_t{part} * job->partEntries;
  KernelParams params = plan.kernel;
  params.buffer = job->image;
  params.output = job->entries + first;
  params.count = static_cast<uint32_t>(std::min<uint64_t>(job->partEntries, job->measuredEntries - first));
  // The part starts where the single pass over the whole image would be.
  params.startPosition = first * ((uint64_t{plan.kernel.stepWhole} << 32) | plan.kernel.stepFraction);
  RunKernel(plan, params);
}

void ConsumeImageBlock(void* context, uint32_t block) {
  auto* job = static_cast<MemoryJob*>(context);
  if (job->stopped || job->system->StopRequested()) {
    job->stopped = true;
    return;
  }
  uint64_t start = uint64_t{block} * job->plan->blockBytes;
  ConsumeBlock(*job->plan, start, job->image + start, job->imageBytes - start);
}

uint32_t PartsOf(uint64_t total, uint64_t least, uint32_t threads, uint64_t* partSize) {
  uint64_t parts = std::clamp<uint64_t>(total / least, 1, threads);
  *partSize = std::max<uint64_t>(1, (total + parts - 1) / parts);
  return static_cast<uint32_t>(total == 0 ? 0 : (total + *partSize - 1) / *partSize);
}

LoadPath LoadIntoMemory(const LoadPlan& plan, SourceWave* source, FileOps& files,
                        SystemServices& system, UserInterface* ui, int handle,
                        VolumeEnvelope* envelope) {
  DrawMemoryLines(ui);
  if (ui) ui->ReportProgress(0, 2);
  MemoryJob job;
  job.plan = &plan;
  job.files = &files;
  job.system = &system;
  job.handle = handle;
  job.image = source->image.get();
  job.imageBytes = source->imageBytes;
  job.entries = envelope->entries();

  PartedTask read;
  read.run = ReadImagePart;
  read.context = &job;
  read.parts = PartsOf(plan.dataSize, kImagePartBytes, ThreadsWanted(system), &job.partBytes);
  RunParted(system, &read);
  if (job.stopped) return kLoadStopped;
  if (job.readFailed) return kLoadFailedRead;
  std::memset(job.image + plan.dataSize, plan.silence, source->imageBytes - plan.dataSize);

  if (ui) {
    Line(ui, kLineX, kMeasureLineY, Localized(kMeasuring));
    ui->UpdateWindow();
    ui->ReportProgress(1, 2);
  }
  job.measuredEntries = std::min<uint64_t>(plan.length, FirstEntryFrom(plan, plan.heldBytes));
  uint64_t partEntries = 0;
  PartedTask measure;
  measure.run = MeasureImagePart;
  measure.context = &job;
  measure.parts = PartsOf(job.measuredEntries, kKernelPartEntries, ThreadsWanted(system), &partEntries);
  job.partEntries = static_cast<uint32_t>(partEntries);
  RunParted(system, &measure);
  if (job.stopped) return kLoadStopped;
  if (plan.consumer) {
    PartedTask consume;
    consume.run = ConsumeImageBlock;
    consume.context = &job;
    consume.parts = BlocksToMeasure(plan);
    RunParted(system, &consume, true);
    if (job.stopped) return kLoadStopped;
  }
  if (ui) ui->ReportProgress(2, 2);
  return kLoadedIntoMemory;
}

// Asks for huge pages over the image: a recording of an hour faults in a few hundred pages
// instead of 155,000, which otherwise costs more than reading it. Only advice; harmless where
// the system has none.
void AdviseHugePages(uint8_t* image, uint64_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  uintptr_t start = (reinterpret_cast<uintptr_t>(image) + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(image) + bytes) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Bytes the image holds: the data, the spare silence after it, and at least the reach of the
// last window.
uint64_t ImageBytesFor(const LoadPlan& plan) {
  uint64_t bytes = plan.dataSize + kImageSpareBytes;
  if (plan.length > 0) bytes = std::max(bytes, WindowStart(plan, plan.length - 1) + plan.reach);
  return bytes;
}

uint64_t EnvelopeEntriesFor(uint32_t length) {
  return uint64_t{kEnvelopeLeadEntries} + length + kEnvelopeTrailEntries;
}

void FinishEnvelope(VolumeEnvelope* envelope, uint32_t length) {
  uint16_t* e = envelope->entries();
  std::fill(envelope->buffer.begin(), envelope->buffer.begin() + kEnvelopeLeadEntries, 0);
  std::fill(e + length, envelope->buffer.data() + envelope->buffer.size(), 0);
  uint16_t peak = 1;
  for (uint32_t i = 0; i < length; ++i) peak = std::max(peak, e[i]);
  envelope->peak = peak;
  envelope->length = length;
  envelope->present = true;
}

}  // namespace

uint32_t FramesPerValue(int32_t sampleCountChoice) {
  const int32_t item = SampleCountItem(sampleCountChoice);
  if (item == 1) return 512;
  if (item == 3) return 128;
  return 256;
}

bool PrepareEnvelope(const SourceWave& source, VolumeEnvelope* envelope) {
  *envelope = VolumeEnvelope{};
  uint32_t length = EnvelopeLength(source.dataSize, source.format);
  uint64_t entries = EnvelopeEntriesFor(length);
  if (entries > envelope->buffer.max_size()) return false;
  // Ask first without throwing, so that memory that cannot be had refuses the file.
  void* probe = ::operator new(entries * sizeof(uint16_t), std::nothrow);
  if (!probe) return false;
  ::operator delete(probe);
  envelope->buffer.assign(entries, 0);
  envelope->length = length;
  return true;
}

LoadPath LoadSource(SourceWave* source, int32_t readMode, int32_t sampleCountChoice,
                    FileOps& files, SystemServices& system, UserInterface* ui, int handle,
                    VolumeEnvelope* envelope, const BlockConsumer* consumer) {
  PreparePanel(ui);
  source->image.reset();
  source->imageBytes = 0;
  LoadPlan plan = MakePlan(*source, sampleCountChoice, files, handle);
  plan.consumer = consumer;
  source->heldBytes = plan.heldBytes;

  if (envelope->buffer.size() == EnvelopeEntriesFor(plan.length)) {
    std::fill(envelope->buffer.begin(), envelope->buffer.end(), 0);
    envelope->length = plan.length;
  } else if (!PrepareEnvelope(*source, envelope)) {
    return kLoadFailedMemory;
  }
  envelope->present = false;

  // Memory mode only with room for the data and a margin, and never for 2 GB or more. The
  // free memory is a whole number of bytes, so "more than the need" holds for the need's
  // whole part exactly when it holds for the need.
  bool intoMemory = false;
  if (readMode == kReadFasterDisk) {
    double dataSize = static_cast<double>(source->dataSize);
    double need = dataSize * kMemoryHeadroomFactor + kMemoryHeadroomBytes;
    if (dataSize < kMemoryModeDataLimit && system.ClaimMemory(static_cast<uint64_t>(need))) {
      uint64_t bytes = ImageBytesFor(plan);
      source->image.reset(system.AllocateBytes(bytes));
      if (source->image) {
        AdviseHugePages(source->image.get(), bytes);
        source->imageBytes = bytes;
        intoMemory = true;
      }
    }
  }

  LoadPath result = intoMemory ? LoadIntoMemory(plan, source, files, system, ui, handle, envelope)
                               : LoadFromDisk(plan, files, system, ui, handle, envelope);
  if (result != kLoadedFromDisk && result != kLoadedIntoMemory) {
    source->image.reset();
    source->imageBytes = 0;
    *envelope = VolumeEnvelope{};
    return result;
  }
  FinishEnvelope(envelope, plan.length);
  return result;
}

}  // namespace spl
