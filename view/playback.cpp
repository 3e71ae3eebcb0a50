// Playback preview: plays the source around the current position through the media
// device in a polling loop that keeps the main window alive by handing on its messages.
#include "view/playback.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/main_window.h"
#include "source/media_decode.h"
#include "view/view.h"

namespace spl {

namespace {

constexpr uint32_t kMsPerStep = 5;          // one EnvelopeStep is 5 ms
constexpr uint32_t kPreviewMs = 1000;       // Before and After play one second
constexpr int32_t kPreviewSteps = 200;      // the same second in steps
constexpr uint32_t kPollWaitMs = 1;         // wait of each polling pass

uint32_t StepsToMs(int64_t steps) {
  int64_t ms = steps * kMsPerStep;
  if (ms < 0) return 0;
  if (ms > INT64_C(0xFFFFFFFF)) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ms);
}

}  // namespace

void StopPlaybackDevice(Platform& platform) {
  if (platform.media == nullptr) return;
  platform.media->Stop();
  platform.media->Close();
}

void PlayPreview(App* app, Platform& platform) {
  ViewState& view = app->view;
  const uint32_t mode = app->playback.playMode;
  const int32_t start = view.position;  // S

  MediaDevice* media = platform.media;
  MediaSource source;
  source.path = app->source.path;
  source.dataOffset = app->source.dataOffset;
  source.dataSize = app->source.dataSize;
  source.channels = app->source.format.channels;
  source.bitsPerSample = app->source.format.bitsPerSample;
  source.sampleRate = app->source.format.sampleRate;
  if (app->source.media) source.feed = std::make_shared<MediaPcmFeed>(app->source.media);

  if (media == nullptr || !media->Open(source)) {
    // No device: the playback ends at once.
    app->clicks.clickStoppedPlayback = 0;
    app->busyState = kIdle;
    return;
  }
  const uint32_t lengthMs = media->LengthMs();  // M
  if (lengthMs == 0) {
    // A device that reports no media has nothing to play.
    media->Close();
    app->clicks.clickStoppedPlayback = 0;
    app->busyState = kIdle;
    return;
  }

  uint32_t seekMs = StepsToMs(start);
  if (mode == kPlayBefore) seekMs = start < kPreviewSteps ? 0 : seekMs - kPreviewMs;
  media->Seek(seekMs);
  media->Play();
  app->busyState = kPlaying;

  bool stopRequested = false;
  bool deviceTaken = false;
  for (;;) {
    uint32_t q = media->PositionMs();
    // The device reports at most the media length; the view never goes past L.
    view.position = static_cast<int32_t>(std::min<int64_t>(q / kMsPerStep, view.length));
    if (mode == kPlayFollow) {
      DrawVolumeGraph(app, platform);
      DrawScrollBar(app, platform);
      platform.ui->UpdateWindow();
    }
    Message message;
    if (platform.queue->Peek(&message)) DispatchToMainWindow(app, platform, message);
    platform.system->SleepMs(kPollWaitMs);

    // The quit path ran inside this loop: the program ends, the sound with it.
    if (app->quitRequested) break;
    // Only an Open or a playback nested in this one sets Idle while it runs; either has
    // already stopped and closed the device, which can then never reach this loop's end.
    if (app->busyState == kIdle) {
      deviceTaken = true;
      break;
    }
    if (mode == kPlayBefore) {
      if (view.position >= start) break;
    } else if (mode == kPlayAfter) {
      if (int64_t{view.position} >= int64_t{start} + kPreviewSteps) break;
    } else {
      if (app->busyState != kPlaying) {
        stopRequested = true;
        break;
      }
      if (q >= lengthMs || q >= app->playback.playEndMs) break;
    }
    if (q >= lengthMs) break;
  }

  // Closing again a device that an Open or a nested playback has closed does nothing.
  media->Stop();
  media->Close();
  if (deviceTaken) return;  // position and BusyState stay as that handler left them
  if (!stopRequested) app->clicks.clickStoppedPlayback = 0;
  app->busyState = kIdle;
  if (mode == kPlayBefore || mode == kPlayAfter) view.position = start;
}

}  // namespace spl
