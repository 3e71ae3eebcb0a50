// Writes the seed corpus of the fuzz targets: every header variant the tests build, and a
// few config records. Usage: fuzz_make_seeds OUTDIR
#include <cstdio>
#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/support/wav_builder.h"

namespace {
int Tone(uint32_t frame, uint16_t channel) {
  return ((frame / 40) % 2 ? 8000 : -8000) * (channel == 0 ? 1 : 0) + static_cast<int>(frame % 7);
}
}  // namespace

int main(int argc, char** argv) {
  using namespace spl::test;
  if (argc != 2) return 2;
  std::string out = argv[1];
  struct Variant {
    const char* name;
    WavLayout layout;
  };
  std::vector<Variant> variants;
  WavLayout base;
  base.sampleRate = 8000;
  variants.push_back({"fmt16", base});
  WavLayout v = base; v.fmtBodyBytes = 18; variants.push_back({"fmt18", v});
  v.factChunk = true; variants.push_back({"fmt18_fact", v});
  v = base; v.listChunkBytes = 26; variants.push_back({"list_before_data", v});
  v = base; v.listChunkBytes = 27; variants.push_back({"list_odd", v});
  v = base; v.trailingChunkBytes = 30; variants.push_back({"trailing_chunk", v});
  v = base; v.bitsPerSample = 8; v.channels = 1; variants.push_back({"mono8", v});
  v = base; v.channels = 3; variants.push_back({"three_channels", v});
  v = base; v.formatTag = 3; variants.push_back({"float", v});
  v = base; v.dataSizeField = 0; variants.push_back({"empty", v});
  v = base; v.dataSizeField = 0x7FFFFFF0; variants.push_back({"short", v});
  for (const Variant& variant : variants) {
    std::vector<uint8_t> data = MakeSamples(variant.layout, 8000 * 3, Tone);
    WriteBytes(out + "/open/" + variant.name + ".wav", BuildWav(variant.layout, data));
  }
  uint8_t record[spl::kConfigBytes];
  spl::SerializeConfig(spl::DefaultSettings(), record);
  WriteBytes(out + "/config/default.cfg", std::vector<uint8_t>(record, record + sizeof record));
  return 0;
}
