// Encoding, reading and decoding test recordings with the media libraries.
#include "tests/support/media_builder.h"

#include "tests/support/wav_builder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace spl::test {

namespace {

// Turns a libav error code into text. av_strerror also fills the buffer with a generic message for
// a code it does not know, so its own result is not needed.
std::string Err(int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(rc, text, sizeof text);
  return text;
}

// An encoder paired with the stream its packets go to. Copying one copies just the pointers: the
// codec context is freed by EncodeMediaFile at the end, while the stream belongs to the muxer's
// format context and goes with it.
struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  int64_t nextPts = 0;
};

// What one encoding run shares between the helpers. The single packet is reused for every stream,
// and error points at the caller's string, which must outlive the run.
struct Muxer {
  AVFormatContext* format = nullptr;
  std::vector<Encoder> audio;
  Encoder video;
  AVPacket* packet = nullptr;
  std::string* error = nullptr;
};

// Stores the message and returns false, so that a caller can report and leave in one return
// statement.
bool Fail(Muxer* m, const std::string& what, int rc) {
  *m->error = what + ": " + Err(rc);
  return false;
}

// Moves the packets that are ready from the encoder to the file. EAGAIN (the encoder wants more
// input) and EOF (it is fully flushed) are both the normal end of the loop.
bool Drain(Muxer* m, Encoder* e) {
  for (;;) {
    int rc = avcodec_receive_packet(e->codec, m->packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return Fail(m, "receive packet", rc);
    // The encoder stamps packets in its own time base, but writing the header may have given the
    // stream another. In MPEG-TS, with 1/90000, video pts 1 in units of 1/25 becomes 3600.
    av_packet_rescale_ts(m->packet, e->codec->time_base, e->stream->time_base);
    m->packet->stream_index = e->stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, so it can be filled
    // again without an unref. It may hold packets back to order the streams by time.
    rc = av_interleaved_write_frame(m->format, m->packet);
    if (rc < 0) return Fail(m, "write packet", rc);
  }
}

// Feeds one frame, or null to start the final flush. Draining after each frame keeps room in the
// encoder, so the next send is not turned away with EAGAIN.
bool Send(Muxer* m, Encoder* e, AVFrame* frame) {
  int rc = avcodec_send_frame(e->codec, frame);
  if (rc < 0) return Fail(m, "send frame", rc);
  return Drain(m, e);
}

// Adds one audio stream with its encoder. The settings must be in place before avcodec_open2, and
// the stream's parameters are copied after it, because opening fills in values such as the frame
// size and the codec's header data.
bool AddAudio(Muxer* m, const MediaFixture& f, int channels, int rate) {
  const AVCodec* codec = avcodec_find_encoder_by_name(f.audioCodec);
  if (!codec) return Fail(m, std::string("no encoder ") + f.audioCodec, AVERROR_ENCODER_NOT_FOUND);
  Encoder e;
  e.stream = avformat_new_stream(m->format, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  av_channel_layout_default(&e.codec->ch_layout, channels);
  e.codec->sample_rate = rate;
  // Takes the first sample format the encoder lists, often a planar or float one; FillAudio
  // converts the 16-bit input to it.
  e.codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  e.codec->bit_rate = f.bitRate;
  e.codec->time_base = AVRational{1, rate};
  // Lets encoders that the library marks as experimental open too.
  e.codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  // Some containers keep the codec headers once in the file header instead of in the packets, and
  // the encoder must know this before it is opened.
  if (m->format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(e.codec, codec, nullptr);
  if (rc < 0) return Fail(m, "open audio encoder", rc);
  avcodec_parameters_from_context(e.stream->codecpar, e.codec);
  // This is a wish: avformat_write_header may choose another time base, which is why Drain
  // rescales.
  e.stream->time_base = e.codec->time_base;
  m->audio.push_back(e);
  return true;
}

// Adds the video stream. The size and pixel format here must match the frames that WriteAll draws,
// and the 1/25 time base lets it use the plain frame number as pts.
bool AddVideo(Muxer* m, const MediaFixture& f) {
  const AVCodec* codec = avcodec_find_encoder_by_name(f.videoCodec);
  if (!codec) return Fail(m, std::string("no encoder ") + f.videoCodec, AVERROR_ENCODER_NOT_FOUND);
  Encoder& e = m->video;
  e.stream = avformat_new_stream(m->format, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  e.codec->width = 64;
  e.codec->height = 48;
  e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  e.codec->time_base = AVRational{1, 25};
  e.codec->framerate = AVRational{25, 1};
  e.codec->gop_size = f.keyframeInterval;
  // Without B-frames the packets leave the encoder in display order.
  e.codec->max_b_frames = 0;
  e.codec->bit_rate = 200000;
  if (m->format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(e.codec, codec, nullptr);
  if (rc < 0) return Fail(m, "open video encoder", rc);
  avcodec_parameters_from_context(e.stream->codecpar, e.codec);
  e.stream->time_base = e.codec->time_base;
  return true;
}

// The PCM from frame `from` on, in the encoder's sample format, frame->nb_samples long.
bool FillAudio(Muxer* m, Encoder* e, SwrContext* swr, const std::vector<int16_t>& pcm, int channels,
               int64_t from, int count, AVFrame* frame) {
  // Sample count, format and layout come first, since av_frame_get_buffer sizes the planes from
  // them.
  frame->nb_samples = count;
  frame->format = e->codec->sample_fmt;
  av_channel_layout_copy(&frame->ch_layout, &e->codec->ch_layout);
  frame->sample_rate = e->codec->sample_rate;
  int rc = av_frame_get_buffer(frame, 0);
  if (rc < 0) return Fail(m, "frame buffer", rc);
  // Starts as silence, so a frame reaching past the end of the PCM is padded: with 100 samples
  // left and a count of 1024, the last 924 per channel stay zero.
  std::vector<int16_t> piece(static_cast<size_t>(count) * channels, 0);
  int64_t total = static_cast<int64_t>(pcm.size()) / channels;
  int64_t have = std::min<int64_t>(count, total - from);
  if (have > 0) std::memcpy(piece.data(), pcm.data() + from * channels, static_cast<size_t>(have) * channels * 2);
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(piece.data())};
  // Input and output rates are equal, so count samples in give count samples out. The input is
  // interleaved and needs one pointer, whatever the number of channels.
  rc = swr_convert(swr, frame->data, count, in, count);
  if (rc < 0) return Fail(m, "convert", rc);
  // The audio time base is 1/rate, so the sample position is the timestamp.
  frame->pts = from;
  return true;
}

// Generates the frames of all streams in time order, then flushes the encoders. The video lasts as
// long as the PCM: 480000 samples at 48000 Hz give 480000 * 25 / 48000 = 250 frames.
bool WriteAll(Muxer* m, const MediaFixture& f, const std::vector<int16_t>& pcm, int channels, int rate) {
  int64_t total = static_cast<int64_t>(pcm.size()) / channels;
  int64_t videoFrames = f.video ? total * 25 / rate : 0;
  SwrContext* swr = nullptr;
  int frameSize = 1024;
  int fixedFrames = 0;  // the encoder takes only frames of this size
  // With no audio stream the loop must not wait for audio; the video length has already been taken
  // from the PCM.
  if (m->audio.empty()) {
    total = 0;
  } else {
    const AVCodecContext* first = m->audio[0].codec;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    // One converter serves all the audio streams, as they share codec, layout and rate.
    swr_alloc_set_opts2(&swr, &layout, first->sample_fmt, rate, &layout, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    if (!swr || swr_init(swr) < 0) return Fail(m, "converter", AVERROR(EINVAL));
    if (first->frame_size > 0) frameSize = first->frame_size;
    // An encoder with neither capability needs full frames to the very end, so its last one is
    // padded rather than shortened.
    if (first->frame_size > 0 && !(first->codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME))) {
      fixedFrames = frameSize;
    }
  }
  int64_t from = 0, videoNext = 0;
  bool ok = true;
  AVFrame* frame = av_frame_alloc();
  while (ok && (from < total || videoNext < videoFrames)) {
    // Compares from / rate with videoNext / 25 without division; audio goes first on a tie. At
    // 48000 Hz with frames of 1024: audio 0, video 0, audio 1024 (25600 <= 48000), then video 1,
    // since 2048 * 25 = 51200 is past 48000.
    bool audioTurn = from < total && (videoNext >= videoFrames || from * 25 <= videoNext * rate);
    if (audioTurn) {
      int count = fixedFrames > 0 ? fixedFrames : static_cast<int>(std::min<int64_t>(frameSize, total - from));
      for (Encoder& e : m->audio) {
        // Drops this frame's hold on the previous buffer; an encoder that still needs it has its
        // own reference.
        av_frame_unref(frame);
        ok = ok && FillAudio(m, &e, swr, pcm, channels, from, count, frame) && Send(m, &e, frame);
      }
      from += count;
    } else {
      av_frame_unref(frame);
      frame->format = AV_PIX_FMT_YUV420P;
      frame->width = 64;
      frame->height = 48;
      av_frame_get_buffer(frame, 0);
      for (int p = 0; p < 3; ++p) {
        int h = p == 0 ? 48 : 24;
        // The brightness depends on frame number, row and plane, so successive pictures differ.
        // The chroma planes have half the rows, 24.
        for (int y = 0; y < h; ++y) std::memset(frame->data[p] + y * frame->linesize[p], static_cast<int>((videoNext * 7 + y * 3 + p * 50) & 0xFF), static_cast<size_t>(frame->linesize[p]));
      }
      frame->pts = videoNext++;
      ok = Send(m, &m->video, frame);
    }
  }
  // A null frame makes each encoder give out what it still holds. This has to happen before the
  // trailer is written.
  for (Encoder& e : m->audio) ok = ok && Send(m, &e, nullptr);
  if (f.video) ok = ok && Send(m, &m->video, nullptr);
  av_frame_free(&frame);
  swr_free(&swr);
  return ok;
}

}  // namespace

// Takes the 16-bit bytes of MakeProgramme and copies them unchanged into samples, which relies on
// a host with the low byte first, as in WAV data.
std::vector<int16_t> ProgrammeSamples(int rate, int channels, double seconds,
                                      const std::vector<double>& silenceStarts, double silenceSeconds) {
  WavLayout layout;
  layout.sampleRate = static_cast<uint32_t>(rate);
  layout.channels = static_cast<uint16_t>(channels);
  layout.bitsPerSample = 16;
  std::vector<uint8_t> bytes = MakeProgramme(layout, seconds, silenceStarts, silenceSeconds);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Runs the steps in the order the muxer needs: streams, file, header, frames, trailer. Once the
// output context exists, a failure clears ok, which skips the remaining steps but still reaches
// the cleanup below.
bool EncodeMediaFile(const std::string& path, const MediaFixture& f, const std::vector<int16_t>& pcm,
                     int channels, int rate, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  Muxer m;
  m.error = error;
  int rc = avformat_alloc_output_context2(&m.format, nullptr, f.container, path.c_str());
  if (rc < 0) return Fail(&m, "output", rc);
  av_dict_set(&m.format->metadata, "title", f.title, 0);
  bool ok = true;
  for (int i = 0; i < f.audioStreams && ok; ++i) ok = AddAudio(&m, f, channels, rate);
  if (ok && f.video) ok = AddVideo(&m, f);
  if (ok && (rc = avio_open(&m.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) ok = Fail(&m, "create", rc);
  if (ok && (rc = avformat_write_header(m.format, nullptr)) < 0) ok = Fail(&m, "header", rc);
  m.packet = av_packet_alloc();
  if (ok) ok = WriteAll(&m, f, pcm, channels, rate);
  if (ok && (rc = av_write_trailer(m.format)) < 0) ok = Fail(&m, "trailer", rc);
  av_packet_free(&m.packet);
  for (Encoder& e : m.audio) avcodec_free_context(&e.codec);
  avcodec_free_context(&m.video.codec);
  // Freeing the format context does not close the file, so that is done first, and just when it
  // was opened.
  if (m.format->pb) avio_closep(&m.format->pb);
  avformat_free_context(m.format);
  return ok;
}

// Lists the streams and copies the packets in file order without decoding them. *info is emptied
// first, so nothing from an earlier call remains.
bool ReadMediaFile(const std::string& path, FileInfo* info, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  *info = FileInfo{};
  AVFormatContext* format = nullptr;
  int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
  // Formats without a full header, such as MPEG-TS, reveal their streams' parameters only after
  // some packets have been read.
  if (rc >= 0) rc = avformat_find_stream_info(format, nullptr);
  if (rc < 0) {
    *error = Err(rc);
    // A failed open leaves the pointer null; it is set here when the open worked and the stream
    // probe failed.
    if (format) avformat_close_input(&format);
    return false;
  }
  info->container = format->iformat->name;
  const AVDictionaryEntry* title = av_dict_get(format->metadata, "title", nullptr, 0);
  // Ogg keeps its tags with the stream, not with the container.
  if (!title && format->nb_streams > 0) title = av_dict_get(format->streams[0]->metadata, "title", nullptr, 0);
  if (title) info->title = title->value;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    info->streams.push_back({avcodec_get_name(s->codecpar->codec_id), s->codecpar->codec_type, s->time_base.num, s->time_base.den});
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    PacketInfo p;
    p.stream = packet->stream_index;
    p.pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    p.duration = packet->duration;
    p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    // Copied because the unref below gives up the packet's buffer.
    p.data.assign(packet->data, packet->data + packet->size);
    info->packets.push_back(std::move(p));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return true;
}

// Decodes the audio stream that av_find_best_stream ranks highest and appends its frames to *out
// as interleaved samples. The channel count and rate are read from the opened decoder.
bool DecodeMediaFile(const std::string& path, std::vector<int16_t>* out, int* channels, int* rate,
                     std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  out->clear();
  AVFormatContext* format = nullptr;
  int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
  if (rc >= 0) rc = avformat_find_stream_info(format, nullptr);
  if (rc < 0) {
    *error = Err(rc);
    if (format) avformat_close_input(&format);
    return false;
  }
  int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodec* decoder = stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
  if (!decoder) {
    *error = "no audio decoder";
    avformat_close_input(&format);
    return false;
  }
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
  avcodec_open2(codec, decoder, nullptr);
  *channels = codec->ch_layout.nb_channels;
  *rate = codec->sample_rate;
  SwrContext* swr = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Collects the frames the decoder has ready. It runs after each packet and once more after the
  // flush, as one packet may yield no frame or several.
  auto take = [&]() {
    while (avcodec_receive_frame(codec, frame) >= 0) {
      // The converter is set up from the first frame, which carries the format the decoder really
      // delivers. The rate stays the same, so each frame is converted whole.
      if (!swr) {
        swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        swr_init(swr);
      }
      size_t at = out->size();
      // Growing the vector may move it, so the write pointer is taken afterwards.
      out->resize(at + static_cast<size_t>(frame->nb_samples) * *channels);
      uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->data() + at)};
      swr_convert(swr, dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) {
      avcodec_send_packet(codec, packet);
      take();
    }
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that the input has ended, and the last take() fetches the
  // frames it had delayed.
  avcodec_send_packet(codec, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&packet);
  swr_free(&swr);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return true;
}

}  // namespace spl::test
