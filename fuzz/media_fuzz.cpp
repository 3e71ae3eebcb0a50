// libFuzzer target: the media road on a file held in memory: the libraries' demuxers and
// decoders read it through the in-memory file operations, the stretched decode measures it,
// and a stream-copy output (or a decoded WAV) is written back into memory.
#include <cstddef>
#include <cstdint>

#include "doc/open_source.h"
#include "fuzz/memory_files.h"
#include "output/output.h"
#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spl;
  static HeadlessPlatform* headless = new HeadlessPlatform();
  fuzz::MemoryFileOps files;
  // Not a .wav name: the libraries probe the bytes alone.
  files.files["/in/source.rec"] = std::vector<uint8_t>(data, data + size);
  headless->ui.boxes.clear();
  headless->ui.surface.texts.clear();
  Platform platform = headless->platform;
  platform.files = &files;

  static Document* doc = new Document();
  InitDocument(doc);
  doc->settings.sourceMode = static_cast<int32_t>(size % 3);
  doc->settings.outputFormat = (size & 4) ? kOutputWav : kOutputSourceFormat;
  if (OpenDocumentSource(doc, platform, "/in/source.rec") == kHeaderAccepted) {
    WriteJoinedOutput(doc->source, doc->envelope.present, doc->cuts, doc->settings, files, nullptr);
  }
  ResetDocumentSource(doc);
  doc->source = SourceWave{};
  return 0;
}
