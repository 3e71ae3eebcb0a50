// libFuzzer target: the JSON plan reader, and the sidecar reader over the same bytes as the
// sidecar of a recording of size 0 modified at 0 (as the seeds are written), which must
// leave the file as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/marks_checks.h"
#include "fuzz/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spl;
  std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::CheckReader(text, kMarksJson);
  fuzz::MemoryFileOps files;
  files.files[SidecarPath("source.wav")] = std::vector<uint8_t>(data, data + size);
  for (uint32_t steps : fuzz::kFuzzSteps) {
    std::vector<SegmentNote> plan;
    bool edited = false;
    MarksError error;
    int32_t state = ReadSidecar(files, "source.wav", FileStamp{}, steps, &plan, &edited, &error);
    if (state < kSidecarNone || state >= kSidecarStateCount) std::abort();
    if (state == kSidecarMatched) {
      fuzz::CheckPlan(plan, steps);
    } else if (!plan.empty() || edited) {
      std::abort();
    }
  }
  if (files.files.size() != 1 || files.files.begin()->second.size() != size) std::abort();
  return 0;
}
