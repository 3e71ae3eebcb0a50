// libFuzzer target: the WAV header reader and the whole open path (load, analysis) and a
// joined output, on a file held in memory.
#include <cstddef>
#include <cstdint>

#include "doc/open_source.h"
#include "fuzz/memory_files.h"
#include "output/output.h"
#include "platform/headless/headless.h"
#include "source/wave_header.h"

namespace {
// Inputs that claim recordings longer than this run the same code as shorter ones, only
// over more steps; the header reader still sees them, the load and analysis do not.
constexpr uint32_t kMaxFuzzSteps = 400000;  // about 33 minutes
constexpr uint32_t kMaxFuzzDataBytes = 64u << 20;  // and no image larger than this
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spl;
  static HeadlessPlatform* headless = new HeadlessPlatform();
  fuzz::MemoryFileOps files;
  files.files["/in/source.wav"] = std::vector<uint8_t>(data, data + size);
  headless->system.availableMemory = (size & 1) ? (64ull << 20) : (1ull << 30);
  headless->ui.boxes.clear();
  headless->ui.surface.texts.clear();
  Platform platform = headless->platform;
  platform.files = &files;

  {
    int h = files.OpenRead("/in/source.wav");
    WaveHeader header;
    HeaderStatus status = ReadWaveHeader(files, h, &header);
    files.Close(h);
    if (status == kHeaderAccepted &&
        (EnvelopeLength(header.dataSize, header.format) > kMaxFuzzSteps ||
         header.dataSize > kMaxFuzzDataBytes)) {
      return 0;
    }
  }
  static Document* doc = new Document();
  InitDocument(doc);
  doc->settings.readMode = (size & 2) ? 1 : 0;
  doc->settings.sourceMode = static_cast<int32_t>(size % 3);
  if (OpenDocumentSource(doc, platform, "/in/source.wav") == kHeaderAccepted) {
    WriteJoinedOutput(doc->source, doc->envelope.present, doc->cuts, doc->settings, files, nullptr);
  }
  return 0;
}
