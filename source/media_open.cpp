// The media road of an Open: open, decode, measure, and describe the result as a source.
#include "source/media_open.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "source/feature_pass.h"
#include "source/media_decode.h"
#include "source/wave_header.h"

namespace spl {

MediaStatus LoadMediaSource(FileOps& files, const std::string& path, int streamOrdinal,
                            int32_t sampleCountChoice, uint32_t workers, SourceWave* candidate,
                            VolumeEnvelope* envelope, std::string* reason) {
  std::shared_ptr<MediaRecording> recording;
  MediaStatus status = OpenMedia(files, path, streamOrdinal, &recording, reason);
  if (status != kMediaOpened) return status;
  status = DecodeMediaEnvelope(recording.get(), sampleCountChoice, workers, envelope);
  if (status != kMediaOpened) {
    *envelope = VolumeEnvelope{};
    return status;
  }
  *candidate = SourceWave{};
  candidate->path = path;
  candidate->extensionOffset = ExtensionOffset(path);
  candidate->format = MediaPcmFormat(*recording);
  candidate->dataOffset = 0;
  candidate->frameCount = recording->frameCount;
  candidate->dataSize = recording->frameCount * recording->channels * 2;
  candidate->claimedDataSize = candidate->dataSize;
  candidate->heldBytes = candidate->dataSize;
  candidate->media = std::move(recording);
  return kMediaOpened;
}

namespace {

// Blocks of ten seconds from frame 0, as the PCM road's loader hands them over: a block ends
// where a step starts, so no step's power is split between two blocks.
constexpr uint64_t kFeatureBlockSeconds = 10;
constexpr uint64_t kFeatureParts = 64;  // parts (whole blocks) of the recording, decoded apart
constexpr uint32_t kMaxFeatureThreads = 16;

struct FeatureJob {
  const SourceWave* source = nullptr;
  FeaturePass* pass = nullptr;
  uint64_t parts = 1;
  std::atomic<uint64_t> next{0};
  std::atomic<bool> failed{false};
};

// One part: its frames decoded in order, each block handed over with the filter's reach of
// frames after it (carried over to the next block rather than decoded twice).
bool FeaturePart(const FeatureJob& job, MediaPcmReader* reader, uint64_t part) {
  const MediaRecording& rec = *job.source->media;
  const uint64_t total = rec.frameCount;
  const uint64_t channels = rec.channels;
  const uint64_t stride = channels * 2;
  const uint64_t reach = job.pass->taps;
  const uint64_t blockFrames = uint64_t{rec.sampleRate} * kFeatureBlockSeconds;
  const uint64_t blocks = (total + blockFrames - 1) / blockFrames;
  uint64_t first = blocks * part / job.parts * blockFrames;
  uint64_t end = std::min(total, blocks * (part + 1) / job.parts * blockFrames);
  std::vector<int16_t> block;
  uint64_t have = 0;  // frames from `at` already in block
  for (uint64_t at = first; at < end;) {
    uint64_t owned = std::min(blockFrames, end - at);
    uint64_t available = std::min(owned + reach, total - at);
    block.resize(available * channels);
    if (available > have && !ReadPcmFrames(reader, at + have, block.data() + have * channels, available - have)) {
      return false;
    }
    ConsumeFeatureBlock(job.pass, reinterpret_cast<const uint8_t*>(block.data()), at * stride, owned * stride,
                        available * stride);
    // The reach read past this block starts the next one.
    have = available - owned;
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(owned * channels), block.end(), block.begin());
    at += owned;
  }
  return true;
}

void* FeatureWorker(void* arg) {
  auto* job = static_cast<FeatureJob*>(arg);
  MediaPcmReader reader;
  if (!OpenPcmReader(*job->source->media, &reader)) {
    job->failed = true;
    return nullptr;
  }
  for (uint64_t p = job->next++; p < job->parts; p = job->next++) {
    if (!FeaturePart(*job, &reader, p)) job->failed = true;
  }
  ClosePcmReader(&reader);
  return nullptr;
}

}  // namespace

bool MeasureMediaFeatures(const SourceWave& source, FeaturePass* pass) {
  if (!source.media) return false;
  FeatureJob job;
  job.source = &source;
  job.pass = pass;
  uint64_t blockFrames = uint64_t{source.media->sampleRate} * kFeatureBlockSeconds;
  job.parts = std::clamp<uint64_t>(source.media->frameCount / blockFrames, 1, kFeatureParts);
  uint32_t threads = std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, kMaxFeatureThreads);
  pthread_t ids[kMaxFeatureThreads];
  uint32_t started = 0;
  while (started + 1 < threads && started + 1 < job.parts &&
         pthread_create(&ids[started], nullptr, FeatureWorker, &job) == 0) {
    ++started;
  }
  FeatureWorker(&job);
  for (uint32_t i = 0; i < started; ++i) pthread_join(ids[i], nullptr);
  return !job.failed;
}

}  // namespace spl
