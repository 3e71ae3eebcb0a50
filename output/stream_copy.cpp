// Output of a media source. Stream copy: the source is demuxed again and every packet of a
// kept stretch goes to the output unchanged, its timestamps moved so the stretches follow
// one another; the measured stream is cut by packet index, the video at keyframes, the other
// streams by time. WAV: the kept frames decoded to 16-bit PCM.
#include "output/stream_copy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <set>

#include "output/output_writer.h"
#include "source/media_library.h"
#include "source/media_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace spl {

namespace {

constexpr int kSinkBufferBytes = 1 << 16;       // the muxer's writes are gathered in this
constexpr uint64_t kWavBlockFrames = 65536;     // decoded frames written at a time

// ---- the cut in packets --------------------------------------------------------------------

int64_t BoundaryTicks(const MediaRecording& rec, size_t j) {
  if (j < rec.packets.size()) return rec.packets[j].ptsTicks;
  const MediaPacket& last = rec.packets.back();
  return last.ptsTicks + std::max<int64_t>(last.packet->duration, 0);
}

double BoundarySeconds(const MediaRecording& rec, size_t j) {
  return TicksToSeconds(BoundaryTicks(rec, j), rec.timeBaseNum, rec.timeBaseDen);
}

// The packet boundary (0 .. packets) whose first frame is nearest to frame.
size_t NearestBoundaryAtFrame(const MediaRecording& rec, int64_t frame) {
  const std::vector<int64_t>& f = rec.packetFrames;
  auto it = std::lower_bound(f.begin(), f.end(), frame);
  if (it == f.end()) return f.size() - 1;
  size_t j = static_cast<size_t>(it - f.begin());
  if (j > 0 && frame - f[j - 1] <= *it - frame) --j;
  return j;
}

// The packet boundary nearest to a time on the container's clock.
size_t NearestBoundaryAtTime(const MediaRecording& rec, double seconds) {
  size_t lo = 0, hi = rec.packets.size();  // boundaries 0..packets
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (BoundarySeconds(rec, mid) < seconds) lo = mid + 1; else hi = mid;
  }
  if (lo > 0 && seconds - BoundarySeconds(rec, lo - 1) <= BoundarySeconds(rec, lo) - seconds) --lo;
  return lo;
}

// Container time of a timeline frame.
double SecondsAtFrame(const MediaRecording& rec, int64_t frame) {
  const std::vector<int64_t>& f = rec.packetFrames;
  auto it = std::upper_bound(f.begin(), f.end() - 1, frame);
  size_t j = it == f.begin() ? 0 : static_cast<size_t>(it - f.begin()) - 1;
  if (j >= rec.packets.size()) j = rec.packets.size() - 1;
  return BoundarySeconds(rec, j) + static_cast<double>(frame - f[j]) / rec.sampleRate;
}

double NearestKeyframe(const std::vector<double>& keys, double seconds) {
  auto it = std::lower_bound(keys.begin(), keys.end(), seconds);
  if (it == keys.end()) return keys.back();
  if (it != keys.begin() && seconds - *(it - 1) <= *it - seconds) --it;
  return *it;
}

}  // namespace

std::vector<CopyRange> PlanCopyRanges(const MediaRecording& rec, const SegmentList& list) {
  std::vector<CopyRange> ranges;
  if (rec.packets.empty() || rec.packetFrames.size() != rec.packets.size() + 1) return ranges;
  uint32_t endStep = list.count > 0 ? list.segments[list.count - 1].end : 0;
  const bool video = rec.hasVideo && !rec.videoKeyframeSeconds.empty();
  for (int r = 0; r < list.count; ++r) {
    const Segment& s = list.segments[r];
    if (s.cut) continue;
    CopyRange c;
    int64_t startFrame = FramesAt(s.start, rec.sampleRate);
    int64_t endFrame = FramesAt(s.end, rec.sampleRate);
    bool toEnd = s.end >= endStep;
    if (video) {
      c.videoStart = NearestKeyframe(rec.videoKeyframeSeconds, SecondsAtFrame(rec, startFrame));
      c.videoEnd = toEnd ? std::numeric_limits<double>::infinity()
                         : NearestKeyframe(rec.videoKeyframeSeconds, SecondsAtFrame(rec, endFrame));
      c.firstPacket = NearestBoundaryAtTime(rec, c.videoStart);
      c.endPacket = toEnd ? rec.packets.size() : NearestBoundaryAtTime(rec, c.videoEnd);
    } else {
      c.firstPacket = NearestBoundaryAtFrame(rec, startFrame);
      c.endPacket = toEnd ? rec.packets.size() : NearestBoundaryAtFrame(rec, endFrame);
    }
    if (c.endPacket < c.firstPacket) c.endPacket = c.firstPacket;
    c.startFrame = rec.packetFrames[c.firstPacket];
    c.endFrame = rec.packetFrames[c.endPacket];
    ranges.push_back(c);
  }
  return ranges;
}

std::vector<ActualCut> ActualCuts(const SourceWave& source, const SegmentList& list, int32_t outputFormat) {
  std::vector<ActualCut> cuts;
  if (!source.media) return cuts;
  const MediaRecording& rec = *source.media;
  double rate = rec.sampleRate;
  if (outputFormat == kOutputWav) {
    for (int r = 0; r < list.count; ++r) {
      const Segment& s = list.segments[r];
      if (s.cut) continue;
      ByteRange64 bytes = SegmentBytes64(s, source.format);
      uint64_t b = BytesPerFrame(source.format);
      uint64_t first = bytes.start / b;
      uint64_t end = std::min<uint64_t>(first + bytes.length / b, rec.frameCount);
      cuts.push_back({first / rate, std::max(first, end) / rate});
    }
    return cuts;
  }
  for (const CopyRange& c : PlanCopyRanges(rec, list)) cuts.push_back({c.startFrame / rate, c.endFrame / rate});
  return cuts;
}

namespace {

// ---- writing through the libraries into a file of FileOps ----------------------------------

struct OutputSink {
  FileOps* files = nullptr;
  int handle = -1;
  uint64_t position = 0;  // next byte written
  uint64_t size = 0;      // bytes the file holds
  bool failed = false;    // a write failed
  AVIOContext* io = nullptr;
};

int WriteToSink(void* opaque, uint8_t* buffer, int size) {  // the libraries pass a non-const buffer
  auto* sink = static_cast<OutputSink*>(opaque);
  if (size <= 0) return 0;
  if (!sink->files->WriteAt(sink->handle, sink->position, buffer, static_cast<size_t>(size))) {
    sink->failed = true;
    return AVERROR(EIO);
  }
  sink->position += static_cast<uint64_t>(size);
  sink->size = std::max(sink->size, sink->position);
  return size;
}

int64_t SeekInSink(void* opaque, int64_t offset, int whence) {
  auto* sink = static_cast<OutputSink*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(sink->size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(sink->position); break;
    case SEEK_END: base = static_cast<int64_t>(sink->size); break;
    default: return AVERROR(EINVAL);
  }
  if (base + offset < 0) return AVERROR(EINVAL);
  sink->position = static_cast<uint64_t>(base + offset);
  return base + offset;
}

bool OpenSink(FileOps& files, int handle, OutputSink* sink) {
  sink->files = &files;
  sink->handle = handle;
  auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kSinkBufferBytes));
  if (buffer) sink->io = Av().avio_alloc_context(buffer, kSinkBufferBytes, 1, sink, nullptr, WriteToSink, SeekInSink);
  if (!sink->io) Av().av_free(buffer);
  return sink->io != nullptr;
}

// Writes out what the sink still holds and releases it (the file stays open); false when
// anything of it failed.
bool CloseSink(OutputSink* sink) {
  bool ok = !sink->failed;
  if (sink->io) {
    Av().avio_flush(sink->io);
    ok = ok && !sink->failed && sink->io->error == 0;
    Av().av_freep(&sink->io->buffer);
    Av().avio_context_free(&sink->io);
  }
  return ok;
}

// The muxer for an output name: by its extension, else the source's demuxer's name.
const AVOutputFormat* ChooseMuxer(const std::string& finalName, const std::string& containerName) {
  size_t slash = finalName.rfind('/');
  std::string file = finalName.substr(slash == std::string::npos ? 0 : slash + 1);
  const AVOutputFormat* byName = file.find('.') != std::string::npos ? Av().av_guess_format(nullptr, file.c_str(), nullptr) : nullptr;
  if (byName) return byName;
  std::string first = containerName.substr(0, containerName.find(','));
  return Av().av_guess_format(first.c_str(), nullptr, nullptr);
}

// ---- stream copy ---------------------------------------------------------------------------

struct CopyStream {
  int out = -1;                  // output stream index, -1 dropped
  int64_t lastDts = AV_NOPTS_VALUE;
  size_t range = 0;              // the range the last packet fell in (for packets without a time)
  bool keeping = false;
};

struct CopyJob {
  const MediaRecording* rec = nullptr;
  const std::vector<CopyRange>* ranges = nullptr;
  std::vector<int64_t> offsetTicks;  // per range: added to the measured stream's ticks
  int video = -1;                    // container index of the stream cut at keyframes
  size_t measuredCount = 0;          // measured-stream packets seen so far
  size_t measuredRange = 0;          // range the next measured packet may fall in
};

// The range a packet of another stream falls in by its time, or -1.
int RangeAtTime(const CopyJob& job, double t, bool video) {
  const std::vector<CopyRange>& ranges = *job.ranges;
  for (size_t r = 0; r < ranges.size(); ++r) {
    const CopyRange& c = ranges[r];
    if (c.endPacket == c.firstPacket) continue;
    double from = video ? c.videoStart : BoundarySeconds(*job.rec, c.firstPacket);
    double to = video ? c.videoEnd : c.endPacket >= job.rec->packets.size() ? std::numeric_limits<double>::infinity()
                                                                            : BoundarySeconds(*job.rec, c.endPacket);
    if (t >= from && t < to) return static_cast<int>(r);
  }
  return -1;
}

// The range a packet belongs to, or -1 when it is dropped.
int RangeOfPacket(CopyJob* job, const AVFormatContext* in, const AVPacket* packet, CopyStream* state) {
  const std::vector<CopyRange>& ranges = *job->ranges;
  if (packet->stream_index == job->rec->streamIndex) {
    if (packet->size <= 0) return -1;
    size_t j = job->measuredCount++;
    while (job->measuredRange < ranges.size() && ranges[job->measuredRange].endPacket <= j) ++job->measuredRange;
    if (job->measuredRange < ranges.size() && ranges[job->measuredRange].firstPacket <= j) {
      return static_cast<int>(job->measuredRange);
    }
    return -1;
  }
  int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (t == AV_NOPTS_VALUE) return state->keeping ? static_cast<int>(state->range) : -1;
  const AVStream* s = in->streams[packet->stream_index];
  int r = RangeAtTime(*job, TicksToSeconds(t, s->time_base.num, s->time_base.den), packet->stream_index == job->video);
  state->keeping = r >= 0;
  if (r >= 0) state->range = static_cast<size_t>(r);
  return r;
}

// Moves a kept packet's times by its range's offset, keeping each stream's dts rising.
void Retime(const CopyJob& job, const AVStream* in, const AVStream* out, size_t range, AVPacket* packet, CopyStream* state) {
  AVRational measured = {job.rec->timeBaseNum, job.rec->timeBaseDen};
  int64_t shift = Av().av_rescale_q(job.offsetTicks[range], measured, out->time_base);
  if (packet->pts != AV_NOPTS_VALUE) packet->pts = Av().av_rescale_q(packet->pts, in->time_base, out->time_base) + shift;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts = Av().av_rescale_q(packet->dts, in->time_base, out->time_base) + shift;
  if (packet->duration > 0) packet->duration = Av().av_rescale_q(packet->duration, in->time_base, out->time_base);
  if (packet->dts != AV_NOPTS_VALUE && state->lastDts != AV_NOPTS_VALUE && packet->dts <= state->lastDts) {
    packet->dts = state->lastDts + 1;
  }
  if (packet->dts != AV_NOPTS_VALUE) {
    if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts) packet->pts = packet->dts;
    state->lastDts = packet->dts;
  }
  packet->pos = -1;
}

constexpr int kStreamInfoBytes = 34;  // a FLAC STREAMINFO block

// A FLAC stream's header states its length in samples and their MD5: the copy states its
// own length and no MD5 (all zero: not known), so players do not take the source's.
void RestateFlacLength(AVCodecParameters* par, uint64_t frames) {
  if (par->codec_id != AV_CODEC_ID_FLAC || par->extradata_size < kStreamInfoBytes) return;
  uint8_t* info = par->extradata;
  info[13] = static_cast<uint8_t>((info[13] & 0xF0) | ((frames >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i) info[14 + i] = static_cast<uint8_t>(frames >> (24 - 8 * i));
  std::memset(info + 18, 0, 16);
}

uint64_t RangesFrames(const std::vector<CopyRange>& ranges) {
  uint64_t frames = 0;
  for (const CopyRange& c : ranges) frames += static_cast<uint64_t>(c.endFrame - c.startFrame);
  return frames;
}

// Output streams for the input's audio, video and subtitle streams the muxer takes.
bool AddStreams(AVFormatContext* in, AVFormatContext* out, const MediaRecording& rec, uint64_t keptFrames,
                std::vector<CopyStream>* streams) {
  streams->assign(in->nb_streams, CopyStream{});
  Av().av_dict_copy(&out->metadata, in->metadata, 0);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* s = in->streams[i];
    AVMediaType type = s->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_SUBTITLE) continue;
    if (static_cast<int>(i) != rec.streamIndex &&
        Av().avformat_query_codec(out->oformat, s->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) continue;
    AVStream* o = Av().avformat_new_stream(out, nullptr);
    if (!o || Av().avcodec_parameters_copy(o->codecpar, s->codecpar) < 0) return false;
    o->codecpar->codec_tag = 0;
    if (static_cast<int>(i) == rec.streamIndex) RestateFlacLength(o->codecpar, keptFrames);
    o->time_base = s->time_base;
    o->disposition = s->disposition;
    Av().av_dict_copy(&o->metadata, s->metadata, 0);
    (*streams)[i].out = o->index;
  }
  return (*streams)[static_cast<size_t>(rec.streamIndex)].out >= 0;
}

// Offsets that make the ranges follow one another from the recording's first timestamp
// (joined), or each start there (split).
std::vector<int64_t> RangeOffsets(const MediaRecording& rec, const std::vector<CopyRange>& ranges, bool joined) {
  std::vector<int64_t> offsets;
  int64_t base = BoundaryTicks(rec, 0);
  int64_t done = 0;
  for (const CopyRange& c : ranges) {
    int64_t start = BoundaryTicks(rec, c.firstPacket);
    offsets.push_back((joined ? done : 0) - start + base);
    done += BoundaryTicks(rec, c.endPacket) - start;
  }
  return offsets;
}

int FirstVideoIndex(const AVFormatContext* in) {
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* s = in->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) return static_cast<int>(i);
  }
  return -1;
}

// Demuxes the source again and writes the packets of ranges into sink.
Result CopyPackets(FileOps& files, const MediaRecording& rec, const std::vector<CopyRange>& ranges, bool joined,
                       const std::string& finalName, OutputSink* sink, UserInterface* ui) {
  MediaInput input;
  std::string reason;
  if (!OpenMediaInput(files, rec.path, &input, &reason)) return kResultWriteFailed;
  FileStamp now;
  if (!files.StampOf(input.handle, &now) || !SameStamp(now, rec.loadedStamp)) {
    CloseMediaInput(&input);
    return kResultWriteFailed;
  }
  AVFormatContext* in = input.format;
  AVFormatContext* out = nullptr;
  const AVOutputFormat* muxer = ChooseMuxer(finalName, rec.containerName);
  Result result = kResultWriteFailed;
  std::vector<CopyStream> streams;
  CopyJob job;
  job.rec = &rec;
  job.ranges = &ranges;
  job.offsetTicks = RangeOffsets(rec, ranges, joined);
  job.video = rec.hasVideo ? FirstVideoIndex(in) : -1;
  AVPacket* packet = Av().av_packet_alloc();
  if (muxer && packet && Av().avformat_alloc_output_context2(&out, muxer, nullptr, nullptr) >= 0 &&
      AddStreams(in, out, rec, RangesFrames(ranges), &streams)) {
    out->pb = sink->io;
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    out->flush_packets = 0;  // the sink's buffer gathers the packets into large writes
    if (Av().avformat_write_header(out, nullptr) >= 0) {
      result = kResultOk;
      int64_t fileSize = input.size > 0 ? input.size : 1;
      while (result == kResultOk && Av().av_read_frame(in, packet) >= 0) {
        CopyStream& state = streams[static_cast<size_t>(packet->stream_index)];
        int r = state.out >= 0 ? RangeOfPacket(&job, in, packet, &state) : -1;
        if (r >= 0) {
          Retime(job, in->streams[packet->stream_index], out->streams[state.out], static_cast<size_t>(r), packet, &state);
          packet->stream_index = state.out;
          if (Av().av_interleaved_write_frame(out, packet) < 0 || sink->failed) result = kResultWriteFailed;
        }
        int64_t position = Av().avio_seek(in->pb, 0, SEEK_CUR);
        Av().av_packet_unref(packet);
        if (OutputStopRequested()) result = kResultInterrupted;
        if (ui && position >= 0) ui->ReportProgress(static_cast<uint64_t>(position), static_cast<uint64_t>(fileSize));
      }
      // A read that failed ended the packets early: the file would miss the rest.
      if (result == kResultOk && input.readFailed) result = kResultWriteFailed;
      if (result == kResultOk && (Av().av_write_trailer(out) < 0 || sink->failed)) result = kResultWriteFailed;
    }
  }
  Av().av_packet_free(&packet);
  if (out) {
    out->pb = nullptr;
    Av().avformat_free_context(out);
  }
  CloseMediaInput(&input);
  return result;
}

// Makes the output whole, flushed and under its final name, or leaves nothing of it.
Result FinishTarget(FileOps& files, const std::string& finalName, OutputTarget* target, Result result) {
  if (result == kResultOk && OutputStopRequested()) result = kResultInterrupted;
  if (result == kResultOk && !CommitOutputTarget(files, finalName, target)) result = kResultWriteFailed;
  if (result != kResultOk) {
    AbandonOutputTarget(files, target);
  }
  return result;
}

// A whole stream-copied output file.
Result WriteCopyFile(FileOps& files, const MediaRecording& rec, const std::vector<CopyRange>& ranges, bool joined,
                         const std::string& finalName, UserInterface* ui) {
  if (OutputStopRequested()) return kResultInterrupted;
  OutputTarget target;
  if (!OpenOutputTarget(files, finalName, &target)) return kResultWriteFailed;
  OutputSink sink;
  Result result = OpenSink(files, target.handle, &sink) ? kResultOk : kResultWriteFailed;
  if (result == kResultOk) result = CopyPackets(files, rec, ranges, joined, finalName, &sink, ui);
  if (!CloseSink(&sink) && result == kResultOk) result = kResultWriteFailed;
  return FinishTarget(files, finalName, &target, result);
}

// ---- decoded WAV ---------------------------------------------------------------------------

struct FrameSpan {
  uint64_t first = 0;  // timeline frame
  uint64_t count = 0;
};

Result WriteWavFile(FileOps& files, const SourceWave& source, const std::vector<FrameSpan>& spans,
                        const std::string& finalName, UserInterface* ui) {
  if (OutputStopRequested()) return kResultInterrupted;
  const MediaRecording& rec = *source.media;
  uint32_t b = BytesPerFrame(source.format);
  uint64_t total = 0;
  for (const FrameSpan& s : spans) total += s.count;
  uint64_t headerBytes = OutputHeaderBytes(total * b);
  OutputTarget target;
  if (!OpenOutputTarget(files, finalName, &target)) return kResultWriteFailed;
  MediaPcmReader reader;
  Result result = OpenPcmReader(rec, &reader) ? kResultOk : kResultWriteFailed;
  std::vector<int16_t> block;
  uint64_t written = 0;
  for (size_t i = 0; i < spans.size() && result == kResultOk; ++i) {
    uint64_t at = spans[i].first;
    uint64_t left = spans[i].count;
    while (left > 0 && result == kResultOk) {
      uint64_t n = std::min(left, kWavBlockFrames);
      block.resize(n * rec.channels);
      if (!ReadPcmFrames(&reader, at, block.data(), n) ||
          !files.WriteAt(target.handle, headerBytes + written * b, block.data(), n * b)) {
        result = kResultWriteFailed;
      }
      if (OutputStopRequested()) result = kResultInterrupted;
      at += n;
      left -= n;
      written += n;
      if (ui) ui->ReportProgress(written, total);
    }
  }
  ClosePcmReader(&reader);
  uint8_t header[kRf64HeaderBytes];
  size_t length = BuildOutputHeaderFor(source.format, written * b, header);
  if (result == kResultOk && !files.WriteAt(target.handle, 0, header, length)) result = kResultWriteFailed;
  return FinishTarget(files, finalName, &target, result);
}

FrameSpan SpanOf(const SourceWave& source, const Segment& segment) {
  ByteRange64 bytes = SegmentBytes64(segment, source.format);
  uint64_t b = BytesPerFrame(source.format);
  return FrameSpan{bytes.start / b, bytes.length / b};
}

// The PCM output's name with the source's own extension in place of ".wav" (none when the
// source has none).
std::string WithSourceExtension(const std::string& wavName, const SourceWave& source) {
  std::string name = wavName.substr(0, wavName.size() - 4);
  std::string stem = NameStem(source);
  if (stem.size() < source.path.size()) name += source.path.substr(stem.size());
  return name;
}

}  // namespace

OutputReport WriteMediaOutput(const SourceWave& source, bool envelopePresent, const CutList& cuts,
                              const OutputNaming& settings, FileOps& files, UserInterface* ui, bool split) {
  OutputReport report;
  if (!envelopePresent || !source.media) {
    report.status = kOutputNothingLoaded;
    return report;
  }
  SegmentList list;
  BuildSegmentList(cuts, &list);
  CountSteps(list, &report);
  const bool wav = settings.outputFormat == kOutputWav;

  std::vector<const Segment*> kept;
  for (int r = 0; r < list.count; ++r) {
    if (!list.segments[r].cut) kept.push_back(&list.segments[r]);
  }
  std::vector<std::string> names;
  if (split) {
    std::string separator = SettingsFieldText(settings.numberSeparator, kSeparatorBytes);
    uint32_t number = settings.firstNumber % kNumberModulus;
    for (size_t i = 0; i < kept.size(); ++i) {
      names.push_back(SplitOutputName(source, separator.c_str(), number, settings.numberDigits));
      number = (number + 1) % kNumberModulus;
    }
  } else {
    std::string suffix = SettingsFieldText(settings.outputSuffix, kSuffixBytes);
    if (!kept.empty()) names.push_back(JoinedOutputName(source, suffix.c_str()));
  }
  if (!wav) {
    for (std::string& name : names) name = WithSourceExtension(name, source);
  }
  if (kept.empty()) report.status = kOutputNothingKept;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (report.status != kOutputWritten) break;
    if (IsSourceFile(files, source, name)) {
      report.status = kOutputSameAsSource;
      report.file = name;
    }
  }
  for (const std::string& name : names) {
    if (report.status != kOutputWritten) break;
    if (!seen.insert(name).second) {
      report.status = kOutputNamesRepeat;
      report.file = name;
    }
  }
  if (report.status != kOutputWritten) return report;

  // Stream copy reads the file again: it must still be the file that was analysed. (WAV
  // output decodes the packets read then.)
  if (!wav) {
    FileStamp now;
    int handle = files.OpenRead(source.path);
    bool same = handle >= 0 && files.StampOf(handle, &now) && SameStamp(now, source.media->loadedStamp);
    if (handle >= 0) files.Close(handle);
    if (!same) {
      report.status = handle >= 0 ? kOutputSourceChanged : kOutputWriteFailed;
      report.file = source.path;
      return report;
    }
  }
  // The working panel only for an output that goes ahead; a refusal shows its message alone.
  DrawOutputProgressBox(ui);
  std::vector<CopyRange> ranges = wav ? std::vector<CopyRange>{} : PlanCopyRanges(*source.media, list);
  for (size_t i = 0; i < names.size(); ++i) {
    Result result;
    if (wav) {
      std::vector<FrameSpan> spans;
      if (split) {
        spans.push_back(SpanOf(source, *kept[i]));
      } else {
        for (const Segment* s : kept) spans.push_back(SpanOf(source, *s));
      }
      result = WriteWavFile(files, source, spans, names[i], ui);
    } else {
      std::vector<CopyRange> mine = split ? std::vector<CopyRange>{ranges[i]} : ranges;
      result = WriteCopyFile(files, *source.media, mine, !split, names[i], ui);
    }
    if (result == kResultWriteFailed) {
      report.status = kOutputWriteFailed;
      report.file = names[i];
      return report;
    }
    if (result == kResultInterrupted) {
      report.status = kOutputInterrupted;
      return report;
    }
    report.written.push_back(names[i]);
  }
  return report;
}

}  // namespace spl
