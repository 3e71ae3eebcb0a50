// The rules for the texts of the output naming values.
#include "output/output_naming.h"

namespace spl {

bool IsForbiddenNameByte(uint8_t b) {
  switch (b) {
    case 0x22: case 0x2A: case 0x2F: case 0x3A: case 0x3C:
    case 0x3E: case 0x3F: case 0x5C: case 0x7C:
      return true;
    default:
      return false;
  }
}

void CleanNameField(char* field, size_t fieldBytes) {
  for (size_t i = 0; i < fieldBytes; ++i) {
    if (IsForbiddenNameByte(static_cast<uint8_t>(field[i]))) field[i] = ' ';
  }
}

std::string SettingsFieldText(const char* field, size_t fieldBytes) {
  size_t length = 0;
  while (length < fieldBytes && field[length] != 0) ++length;
  if (length == fieldBytes && length > 0) --length;  // the last byte is the terminator's place
  return std::string(field, length);
}

}  // namespace spl
