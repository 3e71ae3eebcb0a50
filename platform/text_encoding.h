// Shift-JIS (CP932) and UTF-8 conversions.
#pragma once

#include <string>

namespace spl {

// Shift-JIS to UTF-8; a byte sequence that does not convert becomes '?'.
std::string SjisToUtf8(const std::string& sjis);
// UTF-8 to Shift-JIS; a character that CP932 cannot hold becomes '?'.
std::string Utf8ToSjis(const std::string& utf8);

}  // namespace spl
