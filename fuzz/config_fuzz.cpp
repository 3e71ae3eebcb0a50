// libFuzzer target: the config.cfg reader, and a written record read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "doc/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spl;
  AppSettings settings = DefaultSettings();
  bool taken = ParseConfig(data, size, &settings);
  if (!taken && size >= kConfigBytes) std::abort();
  // The texts are terminated within their fields and hold no forbidden character.
  if (std::memchr(settings.numberSeparator, 0, kSeparatorBytes) == nullptr) std::abort();
  if (std::memchr(settings.outputSuffix, 0, kSuffixBytes) == nullptr) std::abort();
  for (size_t i = 0; settings.outputSuffix[i]; ++i)
    if (IsForbiddenNameByte(static_cast<uint8_t>(settings.outputSuffix[i]))) std::abort();
  if (settings.sourceMode < 0 || settings.sourceMode > 2) std::abort();
  uint8_t record[kConfigBytes];
  SerializeConfig(settings, record);
  AppSettings again = DefaultSettings();
  ParseConfig(record, kConfigBytes, &again);
  uint8_t record2[kConfigBytes];
  SerializeConfig(again, record2);
  if (std::memcmp(record, record2, kConfigBytes) != 0) std::abort();
  return 0;
}
