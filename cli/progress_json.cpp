// JSON Lines progress of a batch run.
#include "cli/progress_json.h"

#include <nlohmann/json.hpp>

namespace spl {

namespace {

// An indent of -1 keeps the object on one line, and newlines inside strings come out escaped, so a
// reader can split the stream at newlines. The replace handler matters because a file name can
// hold bytes that are not UTF-8, on which the default handler throws.
std::string Line(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

const char* StageName(int stage) {
  switch (stage) {
    case kStageLoad: return "load";
    case kStageAnalyse: return "analyse";
    case kStageWrite: return "write";
    default: return "";
  }
}

std::string ProgressJsonLine(const std::string& file, int stage, uint64_t done, uint64_t total) {
  return Line({{"file", file}, {"stage", StageName(stage)}, {"done", done}, {"total", total}});
}

std::string ResultJsonLine(const std::string& file, bool ok,
                           const std::vector<std::string>& messages,
                           const std::vector<std::string>& written) {
  return Line({{"file", file},
               {"result", ok ? "ok" : "failed"},
               {"messages", messages},
               {"written", written}});
}

// For file "a.wav" the text "a.wav: no audio\n\nskipped" gives "no audio" and "skipped": a line
// without the prefix is kept as it is, and an empty one is dropped.
std::vector<std::string> MessagesOf(const std::string& file, const std::string& errText) {
  std::vector<std::string> messages;
  std::string prefix = file + ": ";
  size_t start = 0;
  while (start < errText.size()) {
    size_t end = errText.find('\n', start);
    if (end == std::string::npos) end = errText.size();
    std::string line = errText.substr(start, end - start);
    if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    if (!line.empty()) messages.push_back(line);
    start = end + 1;
  }
  return messages;
}

std::string JsonProgressLines(const ProgressBoard& board, const std::vector<std::string>& files,
                              size_t from, std::chrono::steady_clock::time_point now,
                              JsonProgressState* state) {
  std::string lines;
  if (!board.stages) return lines;
  // Growing keeps the entries of earlier calls; new ones start at kStageNone, which lets a file's
  // first line out without waiting.
  state->files.resize(files.size());
  for (size_t i = from; i < files.size() && i < static_cast<size_t>(board.fileCount); ++i) {
    StageProgress& p = board.stages[i];
    int stage;
    uint64_t done, total;
    {
      // The lock covers only the copy, so the three values belong together and building the text
      // does not hold up the thread that updates them.
      std::lock_guard<std::mutex> hold(p.lock);
      stage = p.stage;
      done = p.done;
      total = p.total;
    }
    if (stage == kStageNone) continue;
    JsonProgressState::Last& last = state->files[i];
    bool changed = stage != last.stage || done != last.done || total != last.total;
    bool due = last.stage == kStageNone || now - last.at >= kJsonProgressInterval;
    // A change that comes too early is not recorded in last, so a later call still sees it and
    // prints the newest count.
    if (!changed || !due) continue;
    lines += ProgressJsonLine(files[i], stage, done, total);
    last = {stage, done, total, now};
  }
  return lines;
}

}  // namespace spl
