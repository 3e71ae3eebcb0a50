// Placeholder so every target links; replaced by the real implementation.
#include "output/segments.h"

namespace spl {

void BuildSegmentList(const CutList&, SegmentList* list) { list->count = 0; }
uint32_t FramesAt(uint32_t, uint32_t) { return 0; }
ByteRange SegmentBytes(const Segment&, const WaveFormat&) { return {}; }
void BuildOutputHeader(const WaveFormat&, uint32_t, uint8_t*) {}
std::string NameStem(const SourceWave& source) { return source.path; }
std::string JoinedOutputName(const SourceWave& source, const char*) { return source.path; }
std::string NumberText(uint32_t, int32_t) { return ""; }
std::string SplitOutputName(const SourceWave& source, const char*, uint32_t, int32_t) { return source.path; }
std::string SjisToUtf8(const std::string& sjis) { return sjis; }
std::string Utf8ToSjis(const std::string& utf8) { return utf8; }

}  // namespace spl
