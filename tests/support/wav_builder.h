// Test fixtures: WAV files built in code, and temporary directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spl::test {

struct WavLayout {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint16_t bitsPerSample = 16;
  uint32_t sampleRate = 44100;
  uint32_t fmtBodyBytes = 16;      // 16, 18, 40 ...
  bool factChunk = false;          // a 12-byte fact chunk after fmt
  uint32_t listChunkBytes = 0;     // > 0: a LIST chunk of this body size before data
  uint32_t trailingChunkBytes = 0; // > 0: a chunk after the data
  int64_t dataSizeField = -1;      // >= 0: write this in the data chunk's length field
};

// Appends a little-endian field to bytes being built.
void PutU16(std::vector<uint8_t>* bytes, uint16_t value);
void PutU32(std::vector<uint8_t>* bytes, uint32_t value);

// A plain PCM layout of the given rate, channels and bits.
WavLayout PcmLayout(uint32_t rate, uint16_t channels, uint16_t bits);

// A whole WAV file: the header of the layout, then data, then the extra chunks.
std::vector<uint8_t> BuildWav(const WavLayout& layout, const std::vector<uint8_t>& data);

// Sample data: frames of interleaved samples. value(frame, channel) gives the sample as a
// signed 16-bit value (8-bit files store value/256 + 128).
std::vector<uint8_t> MakeSamples(const WavLayout& layout, uint32_t frames,
                                 int (*value)(uint32_t frame, uint16_t channel));

// Sample data of a broadcast-like pattern: loud noise-ish tone, with silences (all zero)
// at the given times in seconds, each silenceSeconds long.
std::vector<uint8_t> MakeProgramme(const WavLayout& layout, double totalSeconds,
                                   const std::vector<double>& silenceStarts,
                                   double silenceSeconds = 0.6);

// A fresh empty directory under the test temp dir, removed at exit by the caller's scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);  // names, sorted

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset);
uint16_t U16At(const std::vector<uint8_t>& bytes, size_t offset);

// Shift-JIS bytes of a UTF-8 literal, for comparing texts the system draws or shows.
std::string Sjis(const std::string& utf8);

}  // namespace spl::test
