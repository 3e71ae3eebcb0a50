// Playback preview: plays the source around the current position through the media device.
// Each pass reads the device position, moves the view (Follow redraws it) and arms the next
// pass; the main loop handles the window's messages between passes.
#include "view/playback.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "source/media_decode.h"
#include "view/view.h"

namespace spl {

namespace {

constexpr uint32_t kMsPerStep = 5;          // one EnvelopeStep is 5 ms
constexpr uint32_t kPreviewMs = 1000;       // Before and After play one second
constexpr int32_t kPreviewSteps = 200;      // the same second in steps
constexpr uint32_t kPassWaitMs = 1;         // time from one pass to the next

uint32_t StepsToMs(int64_t steps) {
  int64_t ms = steps * kMsPerStep;
  if (ms < 0) return 0;
  if (ms > INT64_C(0xFFFFFFFF)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ms);
}

MediaSource MediaSourceOf(const SourceWave& wave) {
  MediaSource source;
  source.path = wave.path;
  source.dataOffset = wave.dataOffset;
  source.dataSize = wave.dataSize;
  source.channels = wave.format.channels;
  source.bitsPerSample = wave.format.bitsPerSample;
  source.sampleRate = wave.format.sampleRate;
  // A decoded source is played from a feed that decodes on the device's thread.
  if (wave.media) source.feed = std::make_shared<MediaPcmFeed>(wave.media);
  return source;
}

// One pass: the view goes where the sound is, Follow shows it, the next pass is armed.
void PreviewPass(Session* app, Platform& platform) {
  ViewState& view = app->view;
  uint32_t q = platform.media->PositionMs();
  PlaybackState& playback = app->playback;
  if (playback.playMode == kPlayAcross && playback.skipped == 0 && q >= playback.skipFromMs) {
    // The cut stretch is not heard: the sound goes on where it ends.
    platform.media->Seek(playback.skipToMs);
    platform.media->Play();
    playback.skipped = 1;
    q = platform.media->PositionMs();
  }
  playback.lastDeviceMs = q;
  // The device reports at most the media length; the view never goes past L.
  view.position = static_cast<int32_t>(std::min<int64_t>(q / kMsPerStep, view.length));
  if (playback.playMode == kPlayFollow || playback.playMode == kPlayAcross) {
    DrawVolumeGraph(app, platform);
    DrawScrollBar(app, platform);
    platform.ui->UpdateWindow();
  }
  platform.queue->SetTimer(kTimerPlayback, kPassWaitMs);
}

// Whether the pass before this tick found the end; *stopRequested when a press asked for it.
bool PreviewReachedEnd(const Session& app, bool* stopRequested) {
  const PlaybackState& playback = app.playback;
  const int32_t position = app.view.position;
  const uint32_t q = playback.lastDeviceMs;
  *stopRequested = false;
  if (playback.playMode == kPlayBefore) {
    if (position >= playback.startPosition) return true;
  } else if (playback.playMode == kPlayAfter) {
    if (int64_t{position} >= int64_t{playback.startPosition} + kPreviewSteps) return true;
  } else {
    if (app.busyState != kPlaying) {
      *stopRequested = true;
      return true;
    }
    if (q >= playback.lengthMs || q >= playback.playEndMs) return true;
  }
  return q >= playback.lengthMs;
}

void StopDevice(Session* app, Platform& platform) {
  platform.queue->KillTimer(kTimerPlayback);
  platform.media->Stop();
  platform.media->Close();
  app->playback.running = 0;
}

void EndPreviewAtOnce(Session* app) {
  app->clicks.clickStoppedPlayback = 0;
  app->busyState = kIdle;
}

}  // namespace

void PlayPreview(Session* app, Platform& platform) {
  // A preview started while another plays takes the device over.
  CancelPreview(app, platform);
  const uint32_t mode = app->playback.playMode;
  const int32_t start = app->view.position;  // S

  MediaDevice* media = platform.media;
  if (media == nullptr || !media->Open(MediaSourceOf(app->source))) {
    EndPreviewAtOnce(app);  // no device: the playback ends at once
    return;
  }
  const uint32_t lengthMs = media->LengthMs();  // M
  if (lengthMs == 0) {
    // A device that reports no media has nothing to play.
    media->Close();
    EndPreviewAtOnce(app);
    return;
  }

  uint32_t seekMs = StepsToMs(start);
  if (mode == kPlayBefore) seekMs = start < kPreviewSteps ? 0 : seekMs - kPreviewMs;
  media->Seek(seekMs);
  media->Play();
  app->busyState = kPlaying;
  app->playback.running = 1;
  app->playback.startPosition = start;
  app->playback.lengthMs = lengthMs;
  app->playback.skipped = 0;
  PreviewPass(app, platform);
}

void AdvancePreview(Session* app, Platform& platform) {
  PlaybackState& playback = app->playback;
  if (playback.running == 0) return;  // a tick left over from a preview that ended
  bool stopRequested = false;
  if (!PreviewReachedEnd(*app, &stopRequested)) {
    PreviewPass(app, platform);
    return;
  }
  StopDevice(app, platform);
  if (!stopRequested) app->clicks.clickStoppedPlayback = 0;
  app->busyState = kIdle;
  if (playback.playMode == kPlayBefore || playback.playMode == kPlayAfter) {
    app->view.position = playback.startPosition;
  }
}

void CancelPreview(Session* app, Platform& platform) {
  if (app->playback.running == 0) return;
  StopDevice(app, platform);
}

}  // namespace spl
