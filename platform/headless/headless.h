// The headless backend: everything under test control. Files are real (POSIX) but can fail
// at the n-th call or come up short; the clock is virtual; dialogs answer from a script;
// message boxes, beeps, menu states and shell opens are recorded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/name_window_headless.h"
#include "platform/headless/stretch_list_headless.h"
#include "platform/platform.h"
#include "platform/posix_files.h"

namespace spl {

// Which calls fail. Counters count every call of that kind from 1; 0 means never.
struct FaultPlan {
  uint64_t failOpenRead = 0;     // the n-th OpenRead fails
  uint64_t failCreate = 0;       // the n-th CreateWrite fails
  uint64_t failRead = 0;         // the n-th ReadAt returns -1
  uint64_t shortRead = 0;        // the n-th ReadAt returns half of what it could
  uint64_t failWrite = 0;        // the n-th WriteAt fails
  uint64_t failClose = 0;        // the n-th Close reports an error
  uint64_t failRename = 0;       // the n-th Rename fails
  uint64_t failStamp = 0;        // the n-th StampOf fails
  uint64_t failSync = 0;         // the n-th Sync fails
  uint64_t failSyncFolder = 0;   // the n-th SyncFolder fails
  uint64_t failCreateUnnamed = 0;  // the n-th CreateUnnamed fails (-1) where it is supported
  uint64_t failLink = 0;         // the n-th LinkUnnamed fails
  bool unnamedUnsupported = false;  // every CreateUnnamed answers kUnnamedUnsupported
};

class HeadlessFileOps : public FileOps {
 public:
  FaultPlan faults;
  std::atomic<uint64_t> openReads{0}, creates{0}, reads{0}, writes{0}, closes{0}, renames{0};
  std::atomic<uint64_t> stamps{0}, syncs{0}, folderSyncs{0}, unnamedCreates{0}, links{0};

  void ResetCounts();
  // Total calls so far of every kind, for walking a fault over each of them.
  uint64_t TotalCalls() const;

  int OpenRead(const std::string& path) override;
  int CreateWrite(const std::string& path) override;
  int64_t ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) override;
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override;
  // Counts as one read and one write, and fails or comes up short as they would.
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override;
  int64_t SizeOf(int handle) override;
  bool Close(int handle) override;
  bool Remove(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Identify(const std::string& path, FileIdentity* identity) override;
  bool StampOf(int handle, FileStamp* stamp) override;
  bool Sync(int handle) override;
  bool SyncFolder(const std::string& folder) override;
  int CreateUnnamed(const std::string& folder) override;
  bool LinkUnnamed(int handle, const std::string& path) override;

 private:
  PosixFileOps real_;
};

// Memory, threads and the clock under test control. Threads are real; the thread and
// allocation counters may be used from several threads at once.
class HeadlessSystem : public SystemServices {
 public:
  uint64_t availableMemory = 8ull << 30;  // what AvailablePhysicalMemory reports
  uint64_t nowMs = 0;                     // the virtual clock, ms; timers move it on
  uint32_t workerThreads = 4;             // what WorkerThreadCount reports
  uint64_t failThreadStartFrom = 0;       // the n-th StartThread and every later one fail
  uint64_t failAllocation = 0;            // the n-th AllocateBytes gives null
  std::atomic<uint64_t> threadStarts{0};  // StartThread calls, failed ones included
  std::atomic<uint64_t> allocations{0};   // AllocateBytes calls
  std::atomic<bool> stop{false};          // what StopRequested reports

  uint64_t AvailablePhysicalMemory() override { return availableMemory; }
  uint32_t WorkerThreadCount() override { return workerThreads; }
  bool StartThread(ThreadBody body, void* context, ThreadHandle* thread) override;
  uint8_t* AllocateBytes(uint64_t bytes) override;
  bool StopRequested() override { return stop.load(); }
};

// The timers of a headless queue on the virtual clock: one due time per id.
class VirtualTimers {
 public:
  void Set(uint32_t timerId, uint64_t dueMs);
  void Kill(uint32_t timerId);
  bool Any() const { return !timers_.empty(); }
  // The timer due first (the one set first among equals); false when none is set.
  bool Next(uint64_t* dueMs, uint32_t* timerId) const;

 private:
  struct Timer {
    uint32_t id;
    uint64_t dueMs;
    uint64_t order;  // when it was set, to order timers due at the same time
  };
  std::vector<Timer> timers_;
  uint64_t setCount_ = 0;
};

// Messages the test posts are taken first, in order; with none left, the timer due first
// moves the virtual clock to its time and becomes a kMsgTimer.
// With nothing queued and no timer set, Get waits for an announced worker's messages.
class HeadlessQueue : public MessageQueue {
 public:
  std::deque<Message> messages;
  bool quitPosted = false;
  HeadlessSystem* clock = nullptr;  // the clock timers run on (none: they fall due at once)
  VirtualTimers timers;

  bool Get(Message* message) override;
  void Post(const Message& message) override;
  void PostQuit() override { quitPosted = true; }
  void SetTimer(uint32_t timerId, uint32_t delayMs) override;
  void KillTimer(uint32_t timerId) override { timers.Kill(timerId); }
  void ExpectWorker() override;
  void PostFromWorker(const Message& message, bool last) override;

 private:
  std::mutex mutex_;                 // guards messages and workers_ against worker posts
  std::condition_variable posted_;
  int workers_ = 0;                  // announced workers that have not posted their last
};

struct MessageBoxRecord {
  std::string text;     // Shift-JIS
  std::string caption;  // Shift-JIS
};

class HeadlessUi : public UserInterface {
 public:
  HeadlessUi();

  Surface surface;                        // 1000x580, records texts
  std::vector<MessageBoxRecord> boxes;    // every message box, in order
  std::vector<MessageBoxRecord> questions;  // every Yes/No question, in order
  std::deque<bool> questionAnswers;       // next answers to AskYesNo; empty = No
  int beeps = 0;
  int updates = 0;                        // UpdateWindow calls
  std::string title;
  std::map<uint32_t, uint32_t> menuStates;  // command id -> last state set
  std::deque<std::string> dialogAnswers;  // next open-dialog answers; empty string = cancel
  int dialogsShown = 0;
  // The marks dialogs: the next answers (an empty path cancels) and what was asked.
  struct MarksSaveAnswer {
    std::string path;
    int32_t filter = kMarksFilterJson;  // MarksDialogFilter chosen
  };
  std::deque<std::string> marksOpenAnswers;
  std::deque<MarksSaveAnswer> marksSaveAnswers;
  std::vector<std::string> marksDialogStarts;  // initialPath of every marks dialog shown
  std::vector<std::string> shellOpened;
  bool shellOpenFails = false;            // ShellOpen answers that no program started
  bool leftButtonDown = false;            // LeftButtonState answer
  bool leftPressedSinceQuery = false;
  bool mainWindowEnabled = true;

  std::vector<MenuEntry> menuBar;         // the table given to SetMenuBar
  std::map<uint32_t, std::string> menuKeyTexts;  // command id -> key shown beside its item
  std::map<uint32_t, std::string> recentLabels;  // command id -> label of a recent file shown
  std::deque<std::string> droppedPaths;   // files dropped, taken one per kMsgDropFiles

  void SetMenuBar(const MenuEntry* entries, size_t count) override;
  Surface& WindowSurface() override { return surface; }
  void UpdateWindow() override { ++updates; }
  void SetTitle(const std::string& titleSjis) override { title = titleSjis; }
  void SetMenuState(uint32_t commandId, uint32_t state) override { menuStates[commandId] = state; }
  uint32_t MenuState(uint32_t commandId) override;
  void SetMenuKeyText(uint32_t commandId, const std::string& keyText) override {
    menuKeyTexts[commandId] = keyText;
  }
  void SetRecentFiles(uint32_t firstCommandId, const std::string* labels, size_t count) override;
  bool TakeDroppedPath(std::string* path) override;
  void MessageBox(const std::string& textSjis, const std::string& captionSjis) override;
  bool AskYesNo(const std::string& textSjis, const std::string& captionSjis) override;
  void Beep() override { ++beeps; }
  bool OpenFileDialog(const std::string& initialPath, std::string* path) override;
  bool OpenMarksDialog(const std::string& initialPath, std::string* path) override;
  bool SaveMarksDialog(const std::string& initialPath, std::string* path,
                       int32_t* filter) override;
  bool ShellOpen(const std::string& path) override {
    shellOpened.push_back(path);
    return !shellOpenFails;
  }
  bool LeftButtonState() override;
  void EnableMainWindow(bool enabled) override { mainWindowEnabled = enabled; }
};

// A media device whose position runs with the virtual clock.
class HeadlessMedia : public MediaDevice {
 public:
  explicit HeadlessMedia(HeadlessSystem* clock) : clock_(clock) {}
  bool available = true;  // false: Open fails, as without an audio device
  bool isOpen = false;
  bool playing = false;
  uint32_t lengthMs = 0;
  std::vector<std::string> log;  // "open", "seek 1000", "play", "stop", "close"

  bool Open(const MediaSource& source) override;
  uint32_t LengthMs() override { return lengthMs; }
  uint32_t PositionMs() override;
  void Seek(uint32_t milliseconds) override;
  void Play() override;
  void Stop() override;
  void Close() override;

 private:
  HeadlessSystem* clock_;
  uint32_t startMs_ = 0;       // position when play began or at the last seek
  uint64_t playStartTick_ = 0;
};

// A whole headless platform in one record.
struct HeadlessPlatform {
  HeadlessFileOps files;
  HeadlessSystem system;
  HeadlessQueue queue;
  HeadlessUi ui;
  HeadlessMedia media{&system};
  HeadlessNameWindow nameWindow;
  HeadlessStretchList stretchList{&queue};
  Platform platform;

  HeadlessPlatform();
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;
};

}  // namespace spl
