// Opening a recording through the media libraries: the I/O context over FileOps, the choice
// of the audio stream, and one pass over the container that keeps that stream's packets.
#include "source/media_source.h"

#include <algorithm>
#include <cstdio>

#include "source/media_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace spl {

namespace {

// Demuxes one file and keeps the packets of one audio stream, still compressed, in a
// MediaRecording. OpenMedia runs the steps in order: load the libraries, open the input, choose
// the stream, copy its parameters, collect the packets, close the input. The library reads through
// two callbacks that share a MediaInput, which holds the read position and the note of a failed
// read. What the recording keeps is its own, so it outlives the demuxer.
constexpr int kIoBufferBytes = 1 << 20;  // the libraries read the file in pieces of this size

// A failed read is also noted in readFailed, because the packet loop ends the same way on an error
// and at the end of the file; OpenMedia looks at the flag afterwards. A short read is fine:
// position advances by the bytes really got.
int ReadPacketFromFile(void* opaque, uint8_t* buffer, int size) {
  auto* input = static_cast<MediaInput*>(opaque);
  int64_t n = input->files->ReadAt(input->handle, input->position, buffer, static_cast<size_t>(size));
  if (n < 0) {
    input->readFailed = true;
    return AVERROR(EIO);
  }
  if (n == 0) return AVERROR_EOF;
  input->position += static_cast<uint64_t>(n);
  return static_cast<int>(n);
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
  auto* input = static_cast<MediaInput*>(opaque);
  // AVSEEK_SIZE asks for the file size and must not move the position.
  if (whence & AVSEEK_SIZE) return input->size >= 0 ? input->size : AVERROR(ENOSYS);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(input->position); break;
    case SEEK_END:
      if (input->size < 0) return AVERROR(ENOSYS);
      base = input->size;
      break;
    default: return AVERROR(EINVAL);
  }
  // base is never negative, so only the upper end can overflow. A target before the start is
  // refused with position unchanged: from 100, SEEK_CUR by -150 gives -50.
  if (offset > INT64_MAX - base) return AVERROR(EINVAL);
  int64_t target = base + offset;
  if (target < 0) return AVERROR(EINVAL);
  input->position = static_cast<uint64_t>(target);
  return target;
}

// The n-th audio stream, or the best one; its decoder in *decoder (null when none).
int ChooseAudioStream(AVFormatContext* format, int ordinal, const AVCodec** decoder, int* chosenOrdinal) {
  *decoder = nullptr;
  int stream = -1;
  if (ordinal == kBestAudioStream) {
    // No decoder is asked for here, so a stream without one is still chosen and OpenMedia can tell
    // an unknown codec from missing audio.
    stream = Av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) return -1;
  } else {
    int seen = 0;
    for (unsigned i = 0; i < format->nb_streams && stream < 0; ++i) {
      if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
      // With streams video, audio, audio and ordinal 1, the first audio stream raises seen to 1
      // and the second matches, giving index 2. An ordinal past the last audio stream leaves -1.
      if (seen++ == ordinal) stream = static_cast<int>(i);
    }
    if (stream < 0) return -1;
  }
  // Counted afresh for both ways of choosing, since the best stream comes back only as a container
  // index.
  int seen = 0;
  for (int i = 0; i < stream; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++seen;
  }
  *chosenOrdinal = seen;
  *decoder = Av().avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  return stream;
}

// The first video stream that is not a cover picture, or -1.
int FirstVideoStream(AVFormatContext* format) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Reads the whole container, keeping the measured stream's packets and the video keyframes.
MediaStatus ReadPackets(AVFormatContext* format, int video, MediaRecording* rec) {
  AVPacket* packet = Av().av_packet_alloc();
  if (!packet) return kMediaNoMemory;
  const AVStream* audio = format->streams[rec->streamIndex];
  AVRational frameBase = {1, static_cast<int>(rec->sampleRate)};
  int64_t nextPts = 0;
  MediaStatus status = kMediaOpened;
  while (Av().av_read_frame(format, packet) >= 0) {
    // Looked at before the audio filter below drops the packet. When video is -1 no packet
    // matches.
    if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY)) {
      int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      const AVStream* v = format->streams[video];
      if (t != AV_NOPTS_VALUE) rec->videoKeyframeSeconds.push_back(TicksToSeconds(t, v->time_base.num, v->time_base.den));
    }
    // An empty packet is not kept: sent to a decoder it could be taken as the signal to drain.
    if (packet->stream_index != rec->streamIndex || packet->size <= 0) {
      Av().av_packet_unref(packet);
      continue;
    }
    // Tested before the packet is stored, so neither limit is ever passed. Leaving here still
    // frees the packet in hand after the loop.
    if (rec->packets.size() >= kMaxMediaPackets || rec->packetBytes + packet->size > kMaxMediaPacketBytes) {
      status = kMediaTooLarge;
      break;
    }
    MediaPacket kept;
    kept.packet = Av().av_packet_alloc();
    if (!kept.packet) {
      status = kMediaNoMemory;
      break;
    }
    // Moves the data without copying and leaves packet blank for the next read.
    Av().av_packet_move_ref(kept.packet, packet);
    int64_t pts = kept.packet->pts != AV_NOPTS_VALUE ? kept.packet->pts : kept.packet->dts;
    // Without any timestamp a packet starts where the one before it ended: after tick 0 with
    // duration 1024 it gets 1024.
    kept.ptsTicks = pts != AV_NOPTS_VALUE ? pts : nextPts;
    // Ticks become frames at the sample rate: 1920 ticks of 1/90000 s at 48000 Hz are 1024 frames.
    kept.durationFrames = kept.packet->duration > 0 ? Av().av_rescale_q(kept.packet->duration, audio->time_base, frameBase) : 0;
    if (kept.durationFrames > static_cast<int64_t>(kMaxFrameSamples)) kept.durationFrames = 0;  // not believed
    nextPts = kept.ptsTicks + std::max<int64_t>(kept.packet->duration, 0);
    rec->packetBytes += static_cast<uint64_t>(kept.packet->size);
    rec->packets.push_back(kept);
  }
  Av().av_packet_free(&packet);
  // Packets arrive in decoding order, so the times may not be ascending yet.
  std::sort(rec->videoKeyframeSeconds.begin(), rec->videoKeyframeSeconds.end());
  return status;
}

}  // namespace

// Frees each packet once, as the recording cannot be copied. The early return also keeps an unused
// recording from starting the library load through Av().
MediaRecording::~MediaRecording() {
  // Only a recording the libraries read holds anything of theirs.
  if (packets.empty() && !codecParameters) return;
  for (MediaPacket& p : packets) Av().av_packet_free(&p.packet);
  Av().avcodec_parameters_free(&codecParameters);
}

// The conversion to double comes first, so the product cannot overflow an integer. 180000 ticks of
// 1/90000 give 2.0; a zero den gives 0.
double TicksToSeconds(int64_t ticks, int num, int den) {
  return den == 0 ? 0.0 : static_cast<double>(ticks) * num / den;
}

std::string MediaErrorText(int code) {
  if (!MediaLibrariesReady()) return "";
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  Av().av_strerror(code, text, sizeof text);
  return text;
}

// The I/O context keeps the address of *input for its callbacks, so the object must stay in place
// until CloseMediaInput.
bool OpenMediaInput(FileOps& files, const std::string& path, MediaInput* input, std::string* reason) {
  *input = MediaInput{};
  if (!MediaLibrariesReady(reason)) return false;
  input->files = &files;
  input->handle = files.OpenRead(path);
  if (input->handle < 0) {
    *reason = "cannot open the file";
    return false;
  }
  input->size = files.SizeOf(input->handle);
  auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferBytes));
  if (buffer) input->io = Av().avio_alloc_context(buffer, kIoBufferBytes, 0, input, ReadPacketFromFile, nullptr, SeekInFile);
  // The buffer belongs to the context only once that exists; until then it is freed here.
  if (!input->io) Av().av_free(buffer);
  input->format = input->io ? Av().avformat_alloc_context() : nullptr;
  if (!input->format) {
    *reason = MediaErrorText(AVERROR(ENOMEM));
    CloseMediaInput(input);
    return false;
  }
  input->format->pb = input->io;
  // Tells the library that pb is the caller's, so closing the format leaves it for
  // CloseMediaInput.
  input->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure this frees the format context and nulls the pointer, so CloseMediaInput skips it.
  int rc = Av().avformat_open_input(&input->format, path.c_str(), nullptr, nullptr);
  if (rc >= 0) rc = Av().avformat_find_stream_info(input->format, nullptr);
  if (rc < 0) {
    *reason = MediaErrorText(rc);
    CloseMediaInput(input);
    return false;
  }
  return true;
}

// The format goes first because it still uses io. The buffer is freed through io->buffer since the
// library may have replaced the one it was given. Pointers and handle end up reset, so a second
// call finds nothing to release.
void CloseMediaInput(MediaInput* input) {
  if (input->format) Av().avformat_close_input(&input->format);
  if (input->io) {
    Av().av_freep(&input->io->buffer);
    Av().avio_context_free(&input->io);
  }
  if (input->handle >= 0 && input->files) input->files->Close(input->handle);
  input->handle = -1;
}

MediaStatus OpenMedia(FileOps& files, const std::string& path, int streamOrdinal,
                      std::shared_ptr<MediaRecording>* recording, std::string* reason) {
  recording->reset();
  reason->clear();
  if (!MediaLibrariesReady(reason)) return kMediaNoLibrary;
  Av().av_log_set_level(AV_LOG_QUIET);
  MediaInput input;
  if (!OpenMediaInput(files, path, &input, reason)) return kMediaCannotOpen;

  auto rec = std::make_shared<MediaRecording>();
  rec->path = path;
  // Taken from the open handle before the packets are read.
  if (!files.StampOf(input.handle, &rec->loadedStamp)) {
    *reason = MediaErrorText(AVERROR(EIO));
    CloseMediaInput(&input);
    return kMediaCannotOpen;
  }
  rec->containerName = input.format->iformat->name;
  const AVCodec* decoder = nullptr;
  rec->streamIndex = ChooseAudioStream(input.format, streamOrdinal, &decoder, &rec->audioStreamOrdinal);
  MediaStatus status = kMediaOpened;
  if (rec->streamIndex < 0) {
    status = kMediaNoAudio;
  } else if (!decoder) {
    status = kMediaUnknownCodec;
    *reason = Av().avcodec_get_name(input.format->streams[rec->streamIndex]->codecpar->codec_id);
  }
  if (status == kMediaOpened) {
    const AVStream* s = input.format->streams[rec->streamIndex];
    rec->codecName = decoder->name;
    rec->timeBaseNum = s->time_base.num;
    rec->timeBaseDen = s->time_base.den;
    int channels = s->codecpar->ch_layout.nb_channels;
    int rate = s->codecpar->sample_rate;
    // The channel and rate bounds come before the casts to unsigned, and a positive time base is
    // needed to rescale durations.
    if (channels <= 0 || channels > static_cast<int>(kMaxMediaChannels) || rate <= 0 ||
        rate > static_cast<int>(kMaxMediaSampleRate) || s->time_base.num <= 0 || s->time_base.den <= 0) {
      status = kMediaUnsupported;
    } else {
      rec->channels = static_cast<uint32_t>(channels);
      rec->sampleRate = static_cast<uint32_t>(rate);
      // A copy, because the stream's own parameters go when the input is closed.
      rec->codecParameters = Av().avcodec_parameters_alloc();
      if (!rec->codecParameters || Av().avcodec_parameters_copy(rec->codecParameters, s->codecpar) < 0) {
        status = kMediaNoMemory;
      }
    }
  }
  if (status == kMediaOpened) {
    int video = FirstVideoStream(input.format);
    rec->hasVideo = video >= 0;
    status = ReadPackets(input.format, video, rec.get());
    // Overrides even a success, since a broken read looks like a shorter file.
    if (input.readFailed) {
      status = kMediaCannotOpen;
      *reason = MediaErrorText(AVERROR(EIO));
    }
    if (status == kMediaOpened && rec->packets.empty()) status = kMediaEmpty;
  }
  CloseMediaInput(&input);
  // The caller gets the recording only on success; otherwise rec is dropped here with whatever it
  // had collected.
  if (status == kMediaOpened) *recording = std::move(rec);
  return status;
}

}  // namespace spl
