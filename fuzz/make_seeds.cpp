// Writes the seed corpus of the fuzz targets: every header variant the tests build, a few
// config records, and plans of a 10 s recording as JSON, sidecar, label track and EDL.
// Usage: fuzz_make_seeds OUTDIR
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "doc/marks_file.h"
#include "doc/settings.h"
#include "tests/support/wav_builder.h"

namespace {
int Tone(uint32_t frame, uint16_t channel) {
  return ((frame / 40) % 2 ? 8000 : -8000) * (channel == 0 ? 1 : 0) + static_cast<int>(frame % 7);
}
// A chunk of bodyBytes zero bytes put before the first chunk of a built file.
std::vector<uint8_t> ChunkFirst(std::vector<uint8_t> wav, const char* id, uint32_t bodyBytes) {
  std::vector<uint8_t> chunk(id, id + 4);
  spl::test::PutU32(&chunk, bodyBytes);
  chunk.resize(chunk.size() + bodyBytes + bodyBytes % 2, 0);
  wav.insert(wav.begin() + 12, chunk.begin(), chunk.end());
  return wav;
}

// The extensible fields of a built file whose 40-byte fmt body starts at offset 20.
std::vector<uint8_t> Extensible(std::vector<uint8_t> wav, uint16_t validBits, uint8_t subFormat) {
  static const uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  std::vector<uint8_t> fields;
  spl::test::PutU16(&fields, 22);
  spl::test::PutU16(&fields, validBits);
  spl::test::PutU32(&fields, 3);
  spl::test::PutU32(&fields, subFormat);
  fields.insert(fields.end(), kGuidTail, kGuidTail + 12);
  std::copy(fields.begin(), fields.end(), wav.begin() + 36);
  return wav;
}

// An RF64 file: the form renamed, and a ds64 chunk first that gives the data size.
std::vector<uint8_t> Rf64(std::vector<uint8_t> wav, uint64_t dataSize) {
  std::vector<uint8_t> ds64 = {'d', 's', '6', '4'};
  spl::test::PutU32(&ds64, 28);
  for (uint64_t v : {dataSize + 72, dataSize, dataSize / 4}) {
    spl::test::PutU32(&ds64, static_cast<uint32_t>(v));
    spl::test::PutU32(&ds64, static_cast<uint32_t>(v >> 32));
  }
  spl::test::PutU32(&ds64, 0);
  wav.insert(wav.begin() + 12, ds64.begin(), ds64.end());
  std::copy_n("RF64\xff\xff\xff\xff", 8, wav.begin());
  return wav;
}

void WriteText(const std::string& path, const std::string& text) {
  spl::test::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The marks seeds: a plan of 2000 steps (the length the marks targets read every input
// against) in each format, and the forms other programs write.
void WriteMarksSeeds(const std::string& out) {
  spl::FilePlan plan;
  plan.file = "source.wav";
  plan.format = {1, 16, 8000};
  plan.steps = 2000;
  plan.segments.segments = {{0, 400, true}, {400, 1000, false}, {1000, 1401, true}, {1401, 2000, false}};
  plan.segments.count = 4;
  plan.reasons = {"before the first boundary", "programme", "spot length 30 s", "changed by hand"};
  plan.confidences = {1.0f, 0.9f, 0.55f, 1.0f};
  WriteText(out + "/sidecar/plan.json", spl::FormatMarks(plan, spl::kMarksJson));
  WriteText(out + "/sidecar/array.json", "[" + spl::FormatMarks(plan, spl::kMarksJson) + "]");
  WriteText(out + "/sidecar/sidecar.json", spl::FormatSidecar(plan, spl::FileStamp{}, true));
  WriteText(out + "/labels/plan.txt", spl::FormatMarks(plan, spl::kMarksLabels));
  WriteText(out + "/labels/editor.txt",
            "\xEF\xBB\xBF" "0.5\t2.25\tkept one\r\n\\\t100.000000\t4000.000000\r\n3 4 two words\r\n\r\n");
  WriteText(out + "/edl/plan.edl", spl::FormatMarks(plan, spl::kMarksEdl));
  WriteText(out + "/edl/actions.edl", "0:00:01.5\t0:00:02\t3\n2.5 3 1\n1 9 2\n9.5 10\n");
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
  v = base; v.dataSizeField = 0xFFFFFFFF; variants.push_back({"size_ffff", v});
  for (const Variant& variant : variants) {
    std::vector<uint8_t> data = MakeSamples(variant.layout, 8000 * 3, Tone);
    WriteBytes(out + "/open/" + variant.name + ".wav", BuildWav(variant.layout, data));
  }

  // Headers as recorders write them, patched into built files.
  std::vector<uint8_t> data = MakeSamples(base, 8000, Tone);
  std::vector<uint8_t> plain = BuildWav(base, data);
  WriteBytes(out + "/open/bext_first.wav", ChunkFirst(plain, "bext", 602));
  WriteBytes(out + "/open/junk_first.wav", ChunkFirst(plain, "JUNK", 28));
  WriteBytes(out + "/open/odd_pad_first.wav", ChunkFirst(plain, "PAD ", 3));
  std::vector<uint8_t> notWave = plain;
  std::copy_n("AVI ", 4, notWave.begin() + 8);
  WriteBytes(out + "/open/not_wave.wav", notWave);
  WavLayout extensible = base;
  extensible.formatTag = 0xFFFE;
  extensible.fmtBodyBytes = 40;
  std::vector<uint8_t> wide = BuildWav(extensible, data);
  WriteBytes(out + "/open/extensible_pcm.wav", Extensible(wide, 16, 1));
  WriteBytes(out + "/open/extensible_float.wav", Extensible(wide, 16, 3));
  WavLayout unwritten = base;
  unwritten.dataSizeField = 0xFFFFFFFF;
  unwritten.trailingChunkBytes = 30;
  WriteBytes(out + "/open/rf64.wav", Rf64(BuildWav(unwritten, data), data.size()));
  WavLayout manyChannels = base;
  manyChannels.channels = 65535;
  manyChannels.bitsPerSample = 8;
  WriteBytes(out + "/open/channels_65535.wav",
             BuildWav(manyChannels, MakeSamples(manyChannels, 4, Tone)));
  uint8_t record[spl::kConfigBytes];
  spl::SerializeConfig(spl::DefaultSettings(), record);
  WriteBytes(out + "/config/default.cfg", std::vector<uint8_t>(record, record + sizeof record));
  WriteMarksSeeds(out);
  return 0;
}
