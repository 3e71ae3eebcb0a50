// The headless backend.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstddef>

namespace spl {

namespace {
// Stands in for the platform's files, threads, memory, message queue, user interface and media
// device, with outcomes chosen through public fields. Each fault-testable file call is counted,
// compared with the plan through Hit, and otherwise forwarded to the real POSIX implementation.
// Queue timers and the media position share one virtual clock, HeadlessSystem::nowMs, which this
// code moves only when HeadlessQueue::Get delivers a timer. Dialogs take answers from the front of
// scripted queues, and an empty queue counts as a refusal. The HeadlessPlatform constructor ties
// the parts together.
bool Hit(uint64_t plan, uint64_t count) { return plan != 0 && plan == count; }
}  // namespace

void HeadlessFileOps::ResetCounts() {
  openReads = 0;
  creates = 0;
  reads = 0;
  writes = 0;
  closes = 0;
  renames = 0;
  stamps = 0;
  syncs = 0;
  folderSyncs = 0;
  unnamedCreates = 0;
  links = 0;
}

// One CopyRange adds two to this sum, a read and a write, while SizeOf, Remove and Identify add
// nothing.
uint64_t HeadlessFileOps::TotalCalls() const {
  return openReads + creates + reads + writes + closes + renames + stamps + syncs + folderSyncs +
         unnamedCreates + links;
}

int HeadlessFileOps::OpenRead(const std::string& path) {
  // The count goes up whether or not the call fails, so failOpenRead = 2 fails the second open and
  // lets the third through.
  if (Hit(faults.failOpenRead, ++openReads)) return -1;
  return real_.OpenRead(path);
}

int HeadlessFileOps::CreateWrite(const std::string& path) {
  if (Hit(faults.failCreate, ++creates)) return -1;
  return real_.CreateWrite(path);
}

int64_t HeadlessFileOps::ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) {
  // The number is taken once because two faults are tested against the same call; counting inside
  // each Hit would make one read look like two.
  uint64_t n = ++reads;
  if (Hit(faults.failRead, n)) return -1;
  if (Hit(faults.shortRead, n)) byteCount /= 2;
  return real_.ReadAt(handle, offset, buffer, byteCount);
}

bool HeadlessFileOps::WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) {
  if (Hit(faults.failWrite, ++writes)) {
    // Like a full disk: part of the data may have reached the file.
    real_.WriteAt(handle, offset, buffer, byteCount / 2);
    return false;
  }
  return real_.WriteAt(handle, offset, buffer, byteCount);
}

int64_t HeadlessFileOps::CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                                   size_t byteCount) {
  // The read side is settled first, so a failed read leaves the write count alone. When a short
  // read and a failed write fall on the same call, the size is halved twice: of 100 bytes, 25 are
  // attempted before -1 is returned.
  uint64_t r = ++reads;
  if (Hit(faults.failRead, r)) return -1;
  if (Hit(faults.shortRead, r)) byteCount /= 2;
  if (Hit(faults.failWrite, ++writes)) {
    real_.CopyRange(from, fromOffset, to, toOffset, byteCount / 2);
    return -1;
  }
  return real_.CopyRange(from, fromOffset, to, toOffset, byteCount);
}

int64_t HeadlessFileOps::SizeOf(int handle) { return real_.SizeOf(handle); }

bool HeadlessFileOps::Close(int handle) {
  // The real handle is closed before the fault is tested, so an injected error does not keep the
  // descriptor open.
  bool ok = real_.Close(handle);
  if (Hit(faults.failClose, ++closes)) return false;
  return ok;
}

bool HeadlessFileOps::Remove(const std::string& path) { return real_.Remove(path); }

bool HeadlessFileOps::Rename(const std::string& from, const std::string& to) {
  if (Hit(faults.failRename, ++renames)) return false;
  return real_.Rename(from, to);
}

bool HeadlessFileOps::Identify(const std::string& path, FileIdentity* identity) {
  return real_.Identify(path, identity);
}

bool HeadlessFileOps::StampOf(int handle, FileStamp* stamp) {
  if (Hit(faults.failStamp, ++stamps)) return false;
  return real_.StampOf(handle, stamp);
}

bool HeadlessFileOps::Sync(int handle) {
  if (Hit(faults.failSync, ++syncs)) return false;
  return real_.Sync(handle);
}

bool HeadlessFileOps::SyncFolder(const std::string& folder) {
  if (Hit(faults.failSyncFolder, ++folderSyncs)) return false;
  return real_.SyncFolder(folder);
}

int HeadlessFileOps::CreateUnnamed(const std::string& folder) {
  // Counted ahead of both tests, so unsupported calls also show up in TotalCalls. The unsupported
  // answer wins over a planned failure.
  uint64_t n = ++unnamedCreates;
  if (faults.unnamedUnsupported) return kUnnamedUnsupported;
  if (Hit(faults.failCreateUnnamed, n)) return -1;
  return real_.CreateUnnamed(folder);
}

bool HeadlessFileOps::LinkUnnamed(int handle, const std::string& path) {
  if (Hit(faults.failLink, ++links)) return false;
  return real_.LinkUnnamed(handle, path);
}

void VirtualTimers::Set(uint32_t timerId, uint64_t dueMs) {
  // Removing the old entry keeps one timer per id, which Kill relies on when it stops at the first
  // match. A timer set again also gets a new order and falls behind others due at the same time.
  Kill(timerId);
  timers_.push_back(Timer{timerId, dueMs, setCount_++});
}

void VirtualTimers::Kill(uint32_t timerId) {
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (timers_[i].id == timerId) {
      timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool VirtualTimers::Next(uint64_t* dueMs, uint32_t* timerId) const {
  const Timer* first = nullptr;
  for (const Timer& t : timers_) {
    // With id 3 due at 100 and ids 7 and 9 both due at 50, set in that order, 7 is chosen: the
    // earlier time wins, then the lower order.
    if (!first || t.dueMs < first->dueMs || (t.dueMs == first->dueMs && t.order < first->order)) {
      first = &t;
    }
  }
  if (!first) return false;
  *dueMs = first->dueMs;
  *timerId = first->id;
  return true;
}

bool HeadlessSystem::StartThread(ThreadBody body, void* context, ThreadHandle* thread) {
  uint64_t n = ++threadStarts;
  // A threshold, not a single hit: with 3, two threads start and every later request fails.
  if (failThreadStartFrom != 0 && n >= failThreadStartFrom) return false;
  return SystemServices::StartThread(body, context, thread);
}

uint8_t* HeadlessSystem::AllocateBytes(uint64_t bytes) {
  if (Hit(failAllocation, ++allocations)) return nullptr;
  return SystemServices::AllocateBytes(bytes);
}

bool HeadlessQueue::Get(Message* message) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Quit is tested before the queue, so messages still waiting are left undelivered.
    if (quitPosted) return false;
    if (!messages.empty()) {
      *message = messages.front();
      messages.pop_front();
      return true;
    }
    uint64_t dueMs = 0;
    uint32_t timerId = 0;
    if (timers.Next(&dueMs, &timerId)) {
      // Timers fire once; whoever wants another tick must set the timer again.
      timers.Kill(timerId);
      // The clock never runs backwards here: a timer due at 100 taken when nowMs is 250 leaves it
      // at 250.
      if (clock && clock->nowMs < dueMs) clock->nowMs = dueMs;
      *message = Message{kMsgTimer, timerId, 0};
      return true;
    }
    // Without an announced worker nobody is expected to post, so Get ends the loop instead of
    // waiting forever. ExpectWorker must therefore be called before Get runs dry.
    if (workers_ == 0) return false;
    // Waiting releases the mutex so that a worker can post, and the loop then checks everything
    // again because a wake-up may come without a message.
    posted_.wait(lock);
  }
}

void HeadlessQueue::Post(const Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages.push_back(message);
}

void HeadlessQueue::ExpectWorker() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++workers_;
}

void HeadlessQueue::PostFromWorker(const Message& message, bool last) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages.push_back(message);
    // Lowered under the same lock that queued the message, so Get cannot see zero workers while
    // the last message is still on its way.
    if (last && workers_ > 0) --workers_;
  }
  posted_.notify_all();
}

void HeadlessQueue::SetTimer(uint32_t timerId, uint32_t delayMs) {
  timers.Set(timerId, (clock ? clock->nowMs : 0) + delayMs);
}

HeadlessUi::HeadlessUi() {
  InitSurface(&surface, 1000, 580, Rgb(48, 48, 48));
  surface.recordTexts = true;
}

void HeadlessUi::SetMenuBar(const MenuEntry* entries, size_t count) {
  menuBar.assign(entries, entries + count);
  for (size_t i = 0; i < count; ++i) {
    // Entries with command id 0 get no state. Ids absent from the new table keep the state they
    // had.
    if (entries[i].commandId != 0) menuStates[entries[i].commandId] = entries[i].initialState;
  }
}

uint32_t HeadlessUi::MenuState(uint32_t commandId) {
  auto found = menuStates.find(commandId);
  return found == menuStates.end() ? kMenuGrayed : found->second;
}

void HeadlessUi::SetRecentFiles(uint32_t firstCommandId, const std::string* labels,
                                size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t id = firstCommandId + static_cast<uint32_t>(i);
    // An empty label takes the item away, so a shorter list must be passed with empty strings in
    // its unused places.
    if (labels[i].empty()) {
      recentLabels.erase(id);
    } else {
      recentLabels[id] = labels[i];
    }
  }
}

bool HeadlessUi::TakeDroppedPath(std::string* path) {
  if (droppedPaths.empty()) return false;
  *path = droppedPaths.front();
  droppedPaths.pop_front();
  return true;
}

bool HeadlessUi::AskYesNo(const std::string& textSjis, const std::string& captionSjis) {
  questions.push_back(MessageBoxRecord{textSjis, captionSjis});
  // The question is already recorded at this point, so unanswered ones can be checked too.
  if (questionAnswers.empty()) return false;
  bool yes = questionAnswers.front();
  questionAnswers.pop_front();
  return yes;
}

void HeadlessUi::MessageBox(const std::string& textSjis, const std::string& captionSjis) {
  boxes.push_back(MessageBoxRecord{textSjis, captionSjis});
}

bool HeadlessUi::OpenFileDialog(const std::string& initialPath, std::string* path) {
  (void)initialPath;
  ++dialogsShown;
  if (dialogAnswers.empty()) return false;
  std::string answer = dialogAnswers.front();
  dialogAnswers.pop_front();
  // A scripted cancel uses up its answer and leaves *path as it was.
  if (answer.empty()) return false;
  *path = answer;
  return true;
}

bool HeadlessUi::OpenMarksDialog(const std::string& initialPath, std::string* path) {
  marksDialogStarts.push_back(initialPath);
  if (marksOpenAnswers.empty()) return false;
  std::string answer = marksOpenAnswers.front();
  marksOpenAnswers.pop_front();
  if (answer.empty()) return false;
  *path = answer;
  return true;
}

bool HeadlessUi::SaveMarksDialog(const std::string& initialPath, std::string* path,
                                 int32_t* filter) {
  marksDialogStarts.push_back(initialPath);
  if (marksSaveAnswers.empty()) return false;
  MarksSaveAnswer answer = marksSaveAnswers.front();
  marksSaveAnswers.pop_front();
  if (answer.path.empty()) return false;
  *path = answer.path;
  *filter = answer.filter;
  return true;
}

bool HeadlessUi::LeftButtonState() {
  // A press that began and ended between two queries is still reported, once, because the latch is
  // cleared by each query.
  bool result = leftButtonDown || leftPressedSinceQuery;
  leftPressedSinceQuery = false;
  return result;
}

bool HeadlessMedia::Open(const MediaSource& source) {
  log.push_back("open");
  if (!available) return false;
  isOpen = true;
  playing = false;
  startMs_ = 0;
  // For 44100 Hz, 2 channels and 16 bits this is 176400 bytes per second, so 441000 bytes of data
  // last 2500 ms. Samples under 8 bits count as one byte, and a zero rate or channel count gives
  // length 0.
  uint64_t bytesPerSecond = static_cast<uint64_t>(source.sampleRate) * source.channels *
                            std::max<uint32_t>(1, source.bitsPerSample / 8);
  lengthMs = bytesPerSecond ? static_cast<uint32_t>(uint64_t{source.dataSize} * 1000 / bytesPerSecond) : 0;
  return true;
}

uint32_t HeadlessMedia::PositionMs() {
  if (!isOpen) return 0;
  if (!playing) return startMs_;
  // With startMs_ 1000, play begun at tick 5000 and the clock at 5300, the position is 1300. It is
  // held at lengthMs, and playing stays true at the end.
  uint64_t pos = startMs_ + (clock_->nowMs - playStartTick_);
  if (pos >= lengthMs) {
    pos = lengthMs;
  }
  return static_cast<uint32_t>(pos);
}

void HeadlessMedia::Seek(uint32_t milliseconds) {
  log.push_back("seek " + std::to_string(milliseconds));
  if (!isOpen) return;
  // Seeking also halts playback, so Play must follow for the position to move again.
  playing = false;
  startMs_ = std::min(milliseconds, lengthMs);
}

void HeadlessMedia::Play() {
  log.push_back("play");
  if (!isOpen) return;
  playing = true;
  playStartTick_ = clock_->nowMs;
}

void HeadlessMedia::Stop() {
  log.push_back("stop");
  if (!isOpen) return;
  // The position must be read while playing is still true; afterwards PositionMs would return the
  // old startMs_.
  startMs_ = PositionMs();
  playing = false;
}

void HeadlessMedia::Close() {
  log.push_back("close");
  isOpen = false;
  playing = false;
}

HeadlessPlatform::HeadlessPlatform() {
  platform.files = &files;
  platform.system = &system;
  // The queue gets the same clock the media device was built with, so a delivered timer also
  // advances playback.
  queue.clock = &system;
  platform.queue = &queue;
  platform.ui = &ui;
  platform.media = &media;
  platform.nameWindow = &nameWindow;
  platform.stretchList = &stretchList;
  platform.commandLine = "/opt/spotlift/spotlift";
}

}  // namespace spl
