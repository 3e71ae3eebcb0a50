// The media road of an Open: open, decode, measure, and describe the result as a source.
#include "source/media_open.h"

#include <utility>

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

std::string MediaRefusalText(MediaStatus status, const std::string& reason) {
  std::string text = MediaStatusMessage(status);
  if (!reason.empty()) text += " (" + reason + ")";
  return text;
}

}  // namespace spl
