// Progress for programs (--progress json): JSON Lines on standard error, the stage of each
// file being worked on at most ten times a second, and one last line per file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/console_ui.h"

namespace spl {

constexpr auto kJsonProgressInterval = std::chrono::milliseconds(100);  // per file, at least

// "load", "analyse", "write", or "" for kStageNone.
const char* StageName(int stage);

// {"file":..,"stage":..,"done":..,"total":..}
std::string ProgressJsonLine(const std::string& file, int stage, uint64_t done, uint64_t total);
// {"file":..,"result":"ok"|"failed","messages":[..],"written":[..]}
std::string ResultJsonLine(const std::string& file, bool ok,
                           const std::vector<std::string>& messages,
                           const std::vector<std::string>& written);
// The messages of a file's error text: one per line, the "file: " before each taken off.
std::vector<std::string> MessagesOf(const std::string& file, const std::string& errText);

// What the printer last wrote of each file.
struct JsonProgressState {
  struct Last {
    int stage = kStageNone;
    uint64_t done = 0;
    uint64_t total = 0;
    std::chrono::steady_clock::time_point at{};
  };
  std::vector<Last> files;
};

// Lines for the files from `from` on whose stage or count changed since their last line and
// whose last line is at least kJsonProgressInterval old.
std::string JsonProgressLines(const ProgressBoard& board, const std::vector<std::string>& files,
                              size_t from, std::chrono::steady_clock::time_point now,
                              JsonProgressState* state);

}  // namespace spl
