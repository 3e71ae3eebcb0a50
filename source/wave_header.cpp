// The header rule: reads the chunks at the start of a source, checks its format, and finds
// where the samples lie and how many there are; the refusal texts; the extension offset of a
// path.
#include "source/wave_header.h"

#include <cstring>
#include <iterator>

#include "platform/byte_order.h"

namespace spl {

namespace {

// Offsets inside the fmt chunk body, as the 16-byte PCM body and the 40-byte extensible
// body lay them out.
constexpr uint64_t kFormatTagAt = 0;
constexpr uint64_t kChannelsAt = 2;
constexpr uint64_t kSampleRateAt = 4;
constexpr uint64_t kBitsPerSampleAt = 14;
constexpr uint64_t kValidBitsAt = 18;      // extensible: the bits that carry the sample
constexpr uint64_t kSubFormatAt = 24;      // extensible: the sub-format GUID
constexpr uint32_t kFmtMinimumBody = 16;   // a shorter fmt body cannot hold the bits field
constexpr uint32_t kExtensibleBody = 40;   // a shorter extensible body has no sub-format
constexpr uint64_t kFormTypeAt = 8;        // "WAVE" after the form identifier and its length
constexpr uint64_t kFirstChunkAt = 12;     // after "RIFF", its length and "WAVE"
constexpr uint64_t kChunkHeaderBytes = 8;  // identifier and length
constexpr uint64_t kFactChunkBytes = 12;   // the fact chunk the rule expects: header and 4 bytes
constexpr uint64_t kDs64DataSizeAt = 8;    // ds64 body: RIFF size, then the data size
constexpr uint32_t kDs64MinimumBody = 16;  // a shorter ds64 body has no data size
constexpr uint32_t kPcmFormatTag = 1;
constexpr uint32_t kExtensibleFormatTag = 0xFFFE;
constexpr uint32_t kSizeRunsToEnd = 0xFFFFFFFF;  // the data size a recorder leaves unwritten
constexpr uint64_t kMaxBlockAlign = 0xFFFF;      // bytes per frame a header can state
constexpr uint64_t kMaxByteRate = 0xFFFFFFFF;    // bytes per second a header can state
constexpr uint64_t kSizeWrap = uint64_t{1} << 32;
constexpr size_t kWalkWindowBytes = 4096;  // bytes fetched at once while walking the chunks

// The PCM sub-format GUID 00000001-0000-0010-8000-00aa00389b71 as stored in the file.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Fetches header bytes: the first 128 from the block read once, later ones (long fmt bodies,
// chunks walked past) through a small window of the file.
struct HeaderBytes {
  FileOps* files = nullptr;
  int handle = -1;
  uint8_t block[kHeaderBlockBytes] = {};
  uint64_t blockBytes = 0;  // bytes of the block the file really holds
  uint8_t window[kWalkWindowBytes] = {};
  uint64_t windowStart = 0;
  uint64_t windowBytes = 0;
  bool readFailed = false;  // a read reported an error
};

// Copies byteCount bytes at offset to out; false when the file does not hold them all.
bool Fetch(HeaderBytes* h, uint64_t offset, size_t byteCount, uint8_t* out) {
  if (offset + byteCount <= h->blockBytes) {
    std::memcpy(out, h->block + offset, byteCount);
    return true;
  }
  if (offset < kHeaderBlockBytes && h->blockBytes < kHeaderBlockBytes) return false;
  bool inWindow = h->windowBytes > 0 && offset >= h->windowStart &&
                  offset + byteCount <= h->windowStart + h->windowBytes;
  if (!inWindow) {
    int64_t got = h->files->ReadAt(h->handle, offset, h->window, kWalkWindowBytes);
    if (got < 0) {
      h->readFailed = true;
      return false;
    }
    h->windowStart = offset;
    h->windowBytes = static_cast<uint64_t>(got);
    if (offset + byteCount > h->windowStart + h->windowBytes) return false;
  }
  std::memcpy(out, h->window + (offset - h->windowStart), byteCount);
  return true;
}

bool IdIs(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

bool ChunkIdAt(HeaderBytes* h, uint64_t offset, const char* name) {
  uint8_t id[4];
  return Fetch(h, offset, 4, id) && IdIs(id, name);
}

// Where a chunk lies: the offset of its body and the length its header states.
struct ChunkPlace {
  uint64_t bodyAt = 0;
  uint32_t length = 0;
};

// Walks the chunks from the first one after "WAVE" to the first chunk named wanted; a chunk
// named stopAt (when given) ends the walk first. A chunk of odd length is followed by its pad
// byte, unless the wanted chunk stands right after it without one.
bool WalkToChunk(HeaderBytes* h, const char* wanted, const char* stopAt, ChunkPlace* place) {
  uint64_t at = kFirstChunkAt;
  uint8_t chunk[kChunkHeaderBytes];
  while (Fetch(h, at, kChunkHeaderBytes, chunk)) {
    uint32_t length = ReadU32Le(chunk + 4);
    if (IdIs(chunk, wanted)) {
      place->bodyAt = at + kChunkHeaderBytes;
      place->length = length;
      return true;
    }
    if (stopAt && IdIs(chunk, stopAt)) return false;
    uint64_t next = at + kChunkHeaderBytes + length;
    if ((length & 1) != 0 && !ChunkIdAt(h, next, wanted)) next += 1;
    at = next;
  }
  return false;
}

// A refusal for a header that ends early or cannot be read.
HeaderStatus Missing(const HeaderBytes& h) {
  return h.readFailed ? kHeaderCannotOpen : kHeaderUnsupported;
}

// The bits of an extensible format: PCM with container and valid bits both 8 or both 16.
HeaderStatus ExtensibleBits(HeaderBytes* h, const ChunkPlace& fmt, uint16_t* bits) {
  if (fmt.length < kExtensibleBody) return kHeaderCompressed;
  uint8_t body[kExtensibleBody];
  if (!Fetch(h, fmt.bodyAt, kExtensibleBody, body)) return Missing(*h);
  if (std::memcmp(body + kSubFormatAt, kPcmSubFormat, sizeof kPcmSubFormat) != 0) {
    return kHeaderCompressed;
  }
  uint16_t container = ReadU16Le(body + kBitsPerSampleAt);
  uint16_t valid = ReadU16Le(body + kValidBitsAt);
  if (container != valid || (container != 8 && container != 16)) return kHeaderUnsupported;
  *bits = container;
  return kHeaderAccepted;
}

// Reads and checks the format fields of the fmt chunk.
HeaderStatus ReadFormat(HeaderBytes* h, const ChunkPlace& fmt, WaveFormat* format) {
  if (fmt.length < kFmtMinimumBody) return kHeaderUnsupported;
  uint8_t body[kFmtMinimumBody];
  if (!Fetch(h, fmt.bodyAt, kFmtMinimumBody, body)) return Missing(*h);
  uint16_t tag = ReadU16Le(body + kFormatTagAt);
  format->channels = ReadU16Le(body + kChannelsAt);
  format->sampleRate = ReadU32Le(body + kSampleRateAt);
  format->bitsPerSample = ReadU16Le(body + kBitsPerSampleAt);
  if (tag == kExtensibleFormatTag) {
    HeaderStatus status = ExtensibleBits(h, fmt, &format->bitsPerSample);
    if (status != kHeaderAccepted) return status;
  } else if (tag != kPcmFormatTag) {
    return kHeaderCompressed;
  }
  if (format->channels == 0 || format->sampleRate == 0 ||
      (format->bitsPerSample != 8 && format->bitsPerSample != 16)) {
    return kHeaderUnsupported;
  }
  // Block align and byte rate as computed from the fields must fit their header fields.
  uint64_t blockAlign = uint64_t{format->channels} * (format->bitsPerSample / 8);
  if (blockAlign > kMaxBlockAlign || blockAlign * format->sampleRate > kMaxByteRate) {
    return kHeaderUnsupported;
  }
  return kHeaderAccepted;
}

// The data chunk: where the layout rule expects it (after fmt and an optional 12-byte fact
// chunk), else the first data chunk walking from the start.
bool FindDataChunk(HeaderBytes* h, const ChunkPlace& fmt, ChunkPlace* data) {
  uint64_t next = fmt.bodyAt + fmt.length;
  if (ChunkIdAt(h, next, "fact")) next += kFactChunkBytes;
  uint8_t header[kChunkHeaderBytes];
  if (Fetch(h, next, kChunkHeaderBytes, header) && IdIs(header, "data")) {
    data->bodyAt = next + kChunkHeaderBytes;
    data->length = ReadU32Le(header + 4);
    return true;
  }
  return WalkToChunk(h, "data", nullptr, data);
}

// The data size of an RF64 or BW64 file: the first ds64 chunk's, found before the data chunk.
bool Ds64DataSize(HeaderBytes* h, uint64_t* size) {
  ChunkPlace ds64;
  if (!WalkToChunk(h, "ds64", "data", &ds64) || ds64.length < kDs64MinimumBody) return false;
  uint8_t field[8];
  if (!Fetch(h, ds64.bodyAt + kDs64DataSizeAt, sizeof field, field)) return false;
  *size = uint64_t{ReadU32Le(field)} | (uint64_t{ReadU32Le(field + 4)} << 32);
  return true;
}

// The bytes the data chunk stands for, before it is checked against the file: the ds64 size
// of a 64-bit form, or the rest of the file in whole frames for a size left unwritten or one
// that wrapped past 4 GiB; otherwise the size field as it stands.
uint64_t StatedDataSize(HeaderBytes* h, bool form64, uint32_t sizeField, bool fileSizeKnown,
                        uint64_t heldBytes, uint64_t frameBytes) {
  uint64_t wholeFrames = heldBytes - heldBytes % frameBytes;
  if (sizeField == kSizeRunsToEnd) {
    uint64_t size = 0;
    if (form64 && Ds64DataSize(h, &size)) return size;
    return fileSizeKnown ? wholeFrames : sizeField;
  }
  if (fileSizeKnown && heldBytes > sizeField && (heldBytes - sizeField) % kSizeWrap == 0) {
    return wholeFrames;
  }
  return sizeField;
}


}  // namespace

HeaderStatus ReadWaveHeader(FileOps& files, int handle, WaveHeader* header) {
  HeaderBytes h;
  h.files = &files;
  h.handle = handle;
  int64_t got = files.ReadAt(handle, 0, h.block, kHeaderBlockBytes);
  if (got < 0) return kHeaderCannotOpen;
  h.blockBytes = static_cast<uint64_t>(got);

  if (h.blockBytes < kFirstChunkAt) return kHeaderNotRiff;
  bool form64 = IdIs(h.block, "RF64") || IdIs(h.block, "BW64");
  if ((!IdIs(h.block, "RIFF") && !form64) || !IdIs(h.block + kFormTypeAt, "WAVE")) {
    return kHeaderNotRiff;
  }

  ChunkPlace fmt;
  if (!WalkToChunk(&h, "fmt ", nullptr, &fmt)) return Missing(h);
  WaveFormat format;
  HeaderStatus status = ReadFormat(&h, fmt, &format);
  if (status != kHeaderAccepted) return status;

  ChunkPlace data;
  if (!FindDataChunk(&h, fmt, &data)) return Missing(h);
  int64_t fileSize = files.SizeOf(handle);
  bool sizeKnown = fileSize >= 0;
  uint64_t fileBytes = sizeKnown ? static_cast<uint64_t>(fileSize) : 0;
  uint64_t held = fileBytes > data.bodyAt ? fileBytes - data.bodyAt : 0;
  uint64_t frameBytes = uint64_t{format.channels} * (format.bitsPerSample / 8);
  uint64_t stated = StatedDataSize(&h, form64, data.length, sizeKnown, held, frameBytes);
  if (stated == 0) return kHeaderEmpty;
  // A chunk that claims more than the file holds is the whole frames the file holds.
  uint64_t dataSize = stated;
  if (sizeKnown && stated > held) dataSize = held - held % frameBytes;
  if (dataSize == 0) return kHeaderEmpty;

  // The steps must fit the positions of the plan and the view.
  double steps = ((static_cast<double>(dataSize) * 1600.0 / format.channels) /
                  format.bitsPerSample) / format.sampleRate;
  if (steps >= static_cast<double>(kMaxEnvelopeSteps)) return kHeaderUnsupported;

  header->format = format;
  header->dataOffset = data.bodyAt;
  header->dataSize = dataSize;
  header->claimedDataSize = stated;
  return kHeaderAccepted;
}

const char* HeaderStatusMessage(HeaderStatus status) {
  if (status < 0 || status >= kHeaderStatusCount) return "";
  return ResultMessageSjis(status).c_str();
}

const char* HeaderStatusCaption(HeaderStatus status) {
  if (status < 0 || status >= kHeaderStatusCount) return "";
  return ResultCaptionSjis(status).c_str();
}

uint32_t ExtensionOffset(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return 0;
  return static_cast<uint32_t>(dot + 1);
}

}  // namespace spl
