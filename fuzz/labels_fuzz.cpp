// libFuzzer target: the label-track reader over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/marks_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  spl::fuzz::CheckReader(std::string(reinterpret_cast<const char*>(data), size), spl::kMarksLabels);
  return 0;
}
