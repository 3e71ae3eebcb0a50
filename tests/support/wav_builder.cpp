// Test fixtures: WAV files built in code, and temporary directories.
#include "tests/support/wav_builder.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace spl::test {

namespace {

// Byte by byte: GCC 12 at -O3 takes a range insert here for an overflow (-Wstringop-overflow).
void PutId(std::vector<uint8_t>* b, const char* id) {
  // Four characters are written and no terminator, so a shorter name brings its own padding, as
  // "fmt " does.
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(id[i]));
}

// Deletes the contents before the directory itself, because rmdir refuses one that is not empty.
// Failures are passed over, leaving behind what could not be removed.
void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // Following these two entries would lead back into the same directory and up into its
      // parent.
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      // lstat does not follow links, so a link to a directory is unlinked and the tree it points
      // to is left alone.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

}  // namespace

// Low byte first, as RIFF wants it, whatever the host's order: 0x12345678 is written as 78 56 34
// 12.
void PutU32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

WavLayout PcmLayout(uint32_t rate, uint16_t channels, uint16_t bits) {
  WavLayout layout;
  layout.sampleRate = rate;
  layout.channels = channels;
  layout.bitsPerSample = bits;
  return layout;
}

// Lays out the header, fmt, the optional fact and LIST chunks, the data and an optional trailing
// LIST. The layout can make the header differ from the contents, for tests of unusual files.
std::vector<uint8_t> BuildWav(const WavLayout& layout, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  b.reserve(64 + layout.fmtBodyBytes + layout.listChunkBytes + data.size() + layout.trailingChunkBytes);
  PutId(&b, "RIFF");
  PutU32(&b, 0);  // patched below
  PutId(&b, "WAVE");
  PutId(&b, "fmt ");
  PutU32(&b, layout.fmtBodyBytes);
  size_t fmtStart = b.size();
  uint16_t blockAlign = static_cast<uint16_t>(layout.channels * (layout.bitsPerSample / 8));
  PutU16(&b, layout.formatTag);
  PutU16(&b, layout.channels);
  PutU32(&b, layout.sampleRate);
  PutU32(&b, layout.sampleRate * blockAlign);
  PutU16(&b, blockAlign);
  PutU16(&b, layout.bitsPerSample);
  while (b.size() < fmtStart + layout.fmtBodyBytes) b.push_back(0);
  if (layout.factChunk) {
    PutId(&b, "fact");
    PutU32(&b, 4);
    // The number of frames, with 0 for a layout whose block size is 0, which would otherwise
    // divide by zero.
    PutU32(&b, blockAlign ? static_cast<uint32_t>(data.size() / blockAlign) : 0);
  }
  if (layout.listChunkBytes > 0) {
    PutId(&b, "LIST");
    PutU32(&b, layout.listChunkBytes);
    std::vector<uint8_t> body(layout.listChunkBytes, 'x');
    // The list type and first entry id go over the filler, cut short when the body has fewer than
    // 8 bytes.
    std::memcpy(body.data(), "INFOISFT", std::min<size_t>(8, body.size()));
    b.insert(b.end(), body.begin(), body.end());
    // Chunks start at even offsets; the pad byte is not part of the length written above.
    if (layout.listChunkBytes % 2) b.push_back(0);
  }
  PutId(&b, "data");
  // A dataSizeField of 0 or more replaces the true length in the header; the data itself is still
  // written whole.
  PutU32(&b, layout.dataSizeField >= 0 ? static_cast<uint32_t>(layout.dataSizeField)
                                       : static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (layout.trailingChunkBytes > 0) {
    // The data is padded just when another chunk follows; otherwise the file ends with the last
    // data byte.
    if (data.size() % 2) b.push_back(0);
    PutId(&b, "LIST");
    PutU32(&b, layout.trailingChunkBytes);
    b.insert(b.end(), layout.trailingChunkBytes, 0x7F);
  }
  // The length leaves out the "RIFF" id and the length field itself, 8 bytes together.
  uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);
  return b;
}

// Calls value once per frame and channel, channels innermost, which gives the interleaved order of
// WAV data. Results outside the 16-bit range are clamped. For 8 bits the upper byte is kept and
// moved to unsigned: 1000 gives 3 + 128 = 131.
std::vector<uint8_t> MakeSamples(const WavLayout& layout, uint32_t frames,
                                 int (*value)(uint32_t frame, uint16_t channel)) {
  std::vector<uint8_t> d;
  d.reserve(static_cast<size_t>(frames) * layout.channels * (layout.bitsPerSample / 8));
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint16_t c = 0; c < layout.channels; ++c) {
      int v = std::clamp(value(f, c), -32768, 32767);
      if (layout.bitsPerSample == 8) {
        d.push_back(static_cast<uint8_t>((v >> 8) + 128));
      } else {
        PutU16(&d, static_cast<uint16_t>(static_cast<int16_t>(v)));
      }
    }
  }
  return d;
}

// A 440 Hz tone with noise, the same in every channel. The peak is at most 12000 + 4096 = 16096,
// so no clamping is needed.
std::vector<uint8_t> MakeProgramme(const WavLayout& layout, double totalSeconds,
                                   const std::vector<double>& silenceStarts,
                                   double silenceSeconds) {
  uint32_t frames = static_cast<uint32_t>(totalSeconds * layout.sampleRate);
  size_t bytesPerSample = layout.bitsPerSample / 8;
  std::vector<uint8_t> d(static_cast<size_t>(frames) * layout.channels * bytesPerSample);
  uint32_t seed = 12345;
  for (uint32_t f = 0; f < frames; ++f) {
    double t = static_cast<double>(f) / layout.sampleRate;
    bool silent = false;
    for (double s : silenceStarts) {
      // The start belongs to the silence and the end does not: a start of 2 with a length of 0.5
      // covers 2.0 up to, but not including, 2.5 s.
      if (t >= s && t < s + silenceSeconds) silent = true;
    }
    // The generator also advances during silence, so moving a silence does not change the noise
    // elsewhere.
    seed = seed * 1664525u + 1013904223u;
    int noise = static_cast<int>((seed >> 16) & 0x1FFF) - 4096;
    int v = silent ? 0 : static_cast<int>(12000 * std::sin(t * 2 * 3.14159265 * 440)) + noise;
    for (uint16_t c = 0; c < layout.channels; ++c) {
      size_t at = (static_cast<size_t>(f) * layout.channels + c) * bytesPerSample;
      if (layout.bitsPerSample == 8) {
        d[at] = static_cast<uint8_t>((v >> 8) + 128);
      } else {
        uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        d[at] = static_cast<uint8_t>(u);
        d[at + 1] = static_cast<uint8_t>(u >> 8);
      }
    }
  }
  return d;
}

// Creates a fresh directory under TMPDIR, or under /tmp when that is unset or empty. mkdtemp
// replaces the X characters in place, hence the writable copy with its terminating zero.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/spotlift-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  char* made = mkdtemp(buf.data());
  path_ = made ? made : "/tmp";
}

// Removes the directory with all that the test left in it. The fallback path /tmp is shared with
// other programs and must never be deleted.
TempDir::~TempDir() {
  if (path_ != "/tmp") RemoveTree(path_);
}

// Replaces the file's contents; empty input makes an empty file. The result of fclose counts too,
// as buffered bytes may fail to reach the disk only then, and the file is closed even after a
// short write.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty result, the same as an empty file; FileExists tells
// a missing one apart.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Sorted, because readdir promises no order and tests compare whole lists. A directory that cannot
// be opened gives an empty list.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Reads from the highest byte down, the reverse of PutU32. at() throws when the field reaches past
// the end, so a file that is too short fails the test instead of yielding garbage.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + i);
  return v;
}

uint16_t U16At(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

// Converts UTF-8 to CP932 for expected texts. Where iconv does not offer that conversion, the
// input comes back unchanged.
std::string Sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string in = utf8;
  // More room than needed: an ASCII character stays one byte and a three-byte kana becomes two.
  // iconv counts ol down as it writes, so the unused rest is cut off at the end.
  std::string out(in.size() * 2 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

}  // namespace spl::test
