// The output naming values (NumberSeparator, OutputSuffix, NumberDigits, FirstNumber) as
// their own record, and the rules for their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace spl {

constexpr size_t kSeparatorBytes = 4;  // NumberSeparator: 3 bytes of text and a NUL
constexpr size_t kSuffixBytes = 16;    // OutputSuffix: 15 bytes of text and a NUL

struct OutputNaming {
  char numberSeparator[kSeparatorBytes] = {'_', 0, 0, 0};  // Shift-JIS
  char outputSuffix[kSuffixBytes] = {'_', 'c', 'u', 't', 't', 'e', 'd', 0};  // Shift-JIS
  int32_t numberDigits = 2;       // digits of the split file number
  uint32_t firstNumber = 1;       // number of the first split file
  int32_t outputFormat = 0;       // OutputFormatCode: how a decoded source is written (settings.json)
};

// Output of a source read through the media libraries: its own container and codecs, or WAV.
enum OutputFormatCode : int32_t { kOutputSourceFormat = 0, kOutputWav = 1 };
constexpr int32_t kOutputFormatCount = 2;

// The nine characters no output name text may hold: " * / : < > ? \ |
bool IsForbiddenNameByte(uint8_t b);
// Replaces each forbidden byte of the field by a space, bytes after its terminator included.
void CleanNameField(char* field, size_t fieldBytes);
// The text of a NUL-terminated field; the field's last byte is the terminator's place, so
// the text is never read past it.
std::string SettingsFieldText(const char* field, size_t fieldBytes);

}  // namespace spl
