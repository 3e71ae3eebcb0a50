// Output of a media source: the kept stretches in the source's own container and codecs,
// every stream copied packet for packet without re-encoding (joined or split), or decoded
// into PCM WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "detect/cut_list.h"
#include "output/output.h"
#include "output/output_naming.h"
#include "output/segments.h"
#include "platform/platform.h"
#include "source/media_source.h"
#include "source/source_wave.h"

namespace spl {

// Where one kept segment is really cut in the measured stream's packets.
struct CopyRange {
  size_t firstPacket = 0;    // measured-stream packets [firstPacket, endPacket) are kept
  size_t endPacket = 0;
  int64_t startFrame = 0;    // timeline frames of the cut: packetFrames of those packets
  int64_t endFrame = 0;
  double videoStart = 0;     // with video: the keyframes the stretch runs between (container
  double videoEnd = 0;       // seconds; videoEnd is infinite at the end of the recording)
};

// The cut of every kept segment of list: each end at the packet boundary nearest its mark;
// with video each end first moves to the nearest keyframe and the audio follows it. Empty
// ranges (both ends at one boundary) stay in the list, so it runs parallel to the kept
// segments.
std::vector<CopyRange> PlanCopyRanges(const MediaRecording& recording, const SegmentList& list);

// The cut actually made of each kept segment, in seconds of the timeline, as the output
// writes it: packet boundaries for stream copy, the segment's frames for WAV.
struct ActualCut {
  double startSeconds = 0;
  double endSeconds = 0;
};
std::vector<ActualCut> ActualCuts(const SourceWave& source, const SegmentList& list, int32_t outputFormat);

// Joined (split false) or split output of a media source, with every refusal and guarantee
// of the WAV output: temporary file renamed only when whole, nothing over the source, names
// that repeat refused. settings.outputFormat kOutputWav writes decoded 16-bit PCM WAV files
// with the PCM output's names; otherwise the source's extension is kept.
OutputReport WriteMediaOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                              const OutputNaming& settings, FileOps& files, UserInterface* ui, bool split);

}  // namespace spl
