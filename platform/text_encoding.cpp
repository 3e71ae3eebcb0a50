// Shift-JIS (CP932) and UTF-8 conversions, with glibc iconv: for file names, the batch
// command's texts and everything Qt shows.
#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "platform/raster.h"

namespace spl {

namespace {

// Converts with glibc iconv; a sequence that does not convert becomes '?' and the input
// goes on after it (skipLength tells how many input bytes the bad sequence takes).
std::string Convert(const char* to, const char* from, const std::string& text,
                    size_t (*skipLength)(const char* at, size_t left)) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out;
  char block[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* op = block;
    size_t outLeft = sizeof block;
    size_t rc = iconv(cd, &in, &inLeft, &op, &outLeft);
    out.append(block, static_cast<size_t>(op - block));
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ (not convertible) or EINVAL (cut short at the end).
    out.push_back('?');
    size_t skip = skipLength(in, inLeft);
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// A Shift-JIS lead byte takes its trail byte with it when one follows.
size_t SjisSkip(const char* at, size_t left) {
  return IsSjisLeadByte(static_cast<uint8_t>(at[0])) && left >= 2 ? 2 : 1;
}

// A UTF-8 character: the lead byte and the continuation bytes after it.
size_t Utf8Skip(const char* at, size_t left) {
  size_t n = 1;
  while (n < left && n < 4 && (static_cast<uint8_t>(at[n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

std::string SjisToUtf8(const std::string& sjis) {
  return Convert("UTF-8", "CP932", sjis, SjisSkip);
}

std::string Utf8ToSjis(const std::string& utf8) {
  return Convert("CP932", "UTF-8", utf8, Utf8Skip);
}

}  // namespace spl
