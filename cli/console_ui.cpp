// The console backend of spotlift-cut.
#include "cli/console_ui.h"

#include "platform/text_encoding.h"

namespace spl {

ConsoleUi::ConsoleUi(const std::string& fileLabel, std::string* errText, ProgressBoard* board,
                     int fileIndex)
    : fileLabel_(fileLabel), errText_(errText), board_(board), fileIndex_(fileIndex) {
  InitSurface(&surface_, 0, 0, 0);
}

// Ends with a report of 0 out of 1, so the new stage and its starting permille reach the board at
// once, before any work is reported.
void ConsoleUi::SetProgressPhase(uint32_t basePermille, uint32_t spanPermille, int stage) {
  basePermille_ = basePermille;
  spanPermille_ = spanPermille;
  stage_ = stage;
  ReportProgress(0, 1);
}

void ConsoleUi::MessageBox(const std::string& textSjis, const std::string&) {
  if (!errText_) return;
  *errText_ += fileLabel_;
  *errText_ += ": ";
  *errText_ += SjisToUtf8(textSjis);
  *errText_ += '\n';
}

void ConsoleUi::ReportProgress(uint64_t done, uint64_t total) {
  if (!board_ || !board_->permille || fileIndex_ < 0 || fileIndex_ >= board_->fileCount) return;
  if (total == 0) return;
  if (done > total) done = total;
  if (board_->stages) {
    StageProgress& p = board_->stages[fileIndex_];
    std::lock_guard<std::mutex> hold(p.lock);
    p.stage = stage_;
    p.done = done;
    p.total = total;
    // The analysis follows the loader's last block and reports nothing of its own.
    if (stage_ == kStageLoad && done == total && done > 0) {
      // Changes stage_ as well as the board, so later reports count as analysis until the next
      // SetProgressPhase. An empty load (done 0) does not switch.
      stage_ = kStageAnalyse;
      p.stage = kStageAnalyse;
      p.done = 0;
      p.total = 1;
    }
  }
  // Multiplying before dividing keeps the fraction: base 100, span 400 and 1 of 4 done give 100 +
  // 400 / 4 = 200.
  uint64_t value = basePermille_ + spanPermille_ * done / total;
  if (value > 1000) value = 1000;
  // Relaxed order is enough because each permille is read alone and announces no other data.
  board_->permille[fileIndex_].store(static_cast<uint32_t>(value), std::memory_order_relaxed);
}

}  // namespace spl
