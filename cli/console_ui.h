// The console backend of spotlift-cut: message boxes become lines on standard error, the
// window surface has no pixels, and progress goes to a shared board the batch draws from.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/recording_names.h"

namespace spl {


// The stages a file goes through, as --progress json names them.
enum ProgressStage : int { kStageNone = 0, kStageLoad, kStageAnalyse, kStageWrite };

// Where one file stands in its current stage.
struct StageProgress {
  std::mutex lock;        // the three values change together
  int stage = kStageNone;
  uint64_t done = 0;      // of total, in the stage's own unit (blocks read, bytes written)
  uint64_t total = 0;
};

// Progress of every file of a batch run, written by the workers and read by the printer.
struct ProgressBoard {
  std::unique_ptr<std::atomic<uint32_t>[]> permille;  // per file: done, 0..1000
  std::unique_ptr<StageProgress[]> stages;            // per file, when --progress json
  int fileCount = 0;
};

// One file's user interface: MessageBox appends "<file>: <text in UTF-8>" to *errText.
class ConsoleUi : public UserInterface {
 public:
  ConsoleUi(const std::string& fileLabel, std::string* errText, ProgressBoard* board,
            int fileIndex);

  // The share of the file's work that the next progress reports cover, in permille:
  // reports of done/total map onto base .. base + span. The load stage turns into the
  // analysis when the loader reports its last block.
  void SetProgressPhase(uint32_t basePermille, uint32_t spanPermille, int stage);

  void SetMenuBar(const MenuEntry*, size_t) override {}
  Surface& WindowSurface() override { return surface_; }
  void UpdateWindow() override {}
  void SetTitle(const std::string&) override {}
  void SetMenuState(uint32_t, uint32_t) override {}
  void MessageBox(const std::string& textSjis, const std::string& captionSjis) override;
  void Beep() override {}
  bool OpenFileDialog(const std::string&, std::string*) override { return false; }
  bool ShellOpen(const std::string&) override { return false; }
  bool LeftButtonState() override { return false; }
  void EnableMainWindow(bool) override {}
  void ReportProgress(uint64_t done, uint64_t total) override;

 private:
  std::string fileLabel_;
  std::string* errText_;
  ProgressBoard* board_;
  int fileIndex_;
  uint32_t basePermille_ = 0;
  uint32_t spanPermille_ = 1000;
  int stage_ = kStageLoad;
  Surface surface_;  // 0 x 0: every drawing is clipped away
};

// A queue that is always empty: nothing runs a message loop in the batch command.
class ConsoleQueue : public MessageQueue {
 public:
  bool Get(Message*) override { return false; }
  void Post(const Message&) override {}
  void PostQuit() override {}
  void SetTimer(uint32_t, uint32_t) override {}
  void KillTimer(uint32_t) override {}
  void ExpectWorker() override {}
  void PostFromWorker(const Message&, bool) override {}
};

// No playback in the batch command: the device never opens.
class NullMedia : public MediaDevice {
 public:
  bool Open(const MediaSource&) override { return false; }
  uint32_t LengthMs() override { return 0; }
  uint32_t PositionMs() override { return 0; }
  void Seek(uint32_t) override {}
  void Play() override {}
  void Stop() override {}
  void Close() override {}
};

}  // namespace spl
