// The road of an Open: choose the file, check its header, load it, take it over as the
// source, reset the per-source state and analyse it.
#include "app/open_source.h"

#include <utility>

#include <thread>

#include "app/main_window.h"
#include "detect/detection.h"
#include "source/feature_pass.h"
#include "source/loader.h"
#include "source/media_open.h"

namespace spl {

namespace {

// Free memory as reported when a platform gives no system services: none, so disk mode.
class NoSystemServices : public SystemServices {
 public:
  uint64_t AvailablePhysicalMemory() override { return 0; }
  void SleepMs(uint32_t) override {}
  uint64_t TickMs() override { return 0; }
};

// The common exit of a refused file: its message, the file closed, Idle again. Nothing of
// the loaded source is touched.
HeaderStatus Refuse(App* app, Platform& platform, HeaderStatus status, int handle) {
  if (platform.ui) {
    platform.ui->MessageBox(HeaderStatusMessage(status), HeaderStatusCaption(status));
  }
  if (handle >= 0) platform.files->Close(handle);
  app->busyState = kIdle;
  return status;
}

// Takes over a decoded candidate as the source, with its envelope, and analyses it. The
// precise detector's features are measured from the decoded sound only when that detector is
// chosen at the Open (decoding again costs as much as the first decode).
void TakeOverDecoded(App* app, Platform& platform, SourceWave* candidate, VolumeEnvelope* envelope) {
  // The precise detector's features, measured from the decoded sound when it is the one chosen.
  FeatureSignal features;
  FrameFeatures frames;
  FeaturePass pass;
  bool measured = app->measureFeatures && app->settings.detector == kDetectorPrecise &&
                  PrepareFeaturePass(*candidate, candidate->dataSize, envelope->length, &features, &pass) &&
                  MeasureMediaFeatures(*candidate, &pass);
  if (measured) {
    FinishFeaturePass(pass, candidate->dataSize);
    measured = ComputeFrameFeatures(features, std::max(1u, std::thread::hardware_concurrency()), &frames);
  }
  ReleaseSourceFile(&app->source, *platform.files);
  app->source = std::move(*candidate);
  ResetSource(app);
  app->envelope = std::move(*envelope);
  if (measured) {
    MonoSamples().swap(features.mono);
    features.present = true;
    app->features = std::move(features);
    app->frames = std::move(frames);
  }
  AnalyseWithDetector(&app->envelope, app->source.format, app->source.dataSize, DetectorInputsOf(*app),
                      &app->analysis, &app->cuts, &app->notes, platform.ui);
  app->view.length = static_cast<int32_t>(app->envelope.length);
  app->busyState = kIdle;
  if (platform.ui) {
    platform.ui->SetMenuState(kCmdSplitOutput, kMenuEnabled);
    platform.ui->SetMenuState(kCmdJoinedOutput, kMenuEnabled);
  }
}

// A file the WAV rule refused (wavStatus) is read through the media libraries. When they
// cannot take it either, a WAV file keeps the WAV rule's message (short of memory); any other
// file gets the media road's message with the libraries' reason.
HeaderStatus OpenMediaPath(App* app, Platform& platform, const std::string& path,
                           HeaderStatus wavStatus, bool* drewProgress) {
  SourceWave candidate;
  VolumeEnvelope envelope;
  std::string reason;
  if (platform.ui) platform.ui->ReportProgress(0, 1);
  MediaStatus status = LoadMediaSource(*platform.files, path, app->settings.streamOrdinal,
                                       app->settings.sampleCountChoice, 0, &candidate, &envelope, &reason);
  if (platform.ui) platform.ui->ReportProgress(1, 1);
  if (status == kMediaOpened) {
    if (drewProgress) *drewProgress = platform.ui != nullptr;
    TakeOverDecoded(app, platform, &candidate, &envelope);
    return kHeaderAccepted;
  }
  if (wavStatus != kHeaderNotRiff && status != kMediaNoMemory) return Refuse(app, platform, wavStatus, -1);
  if (platform.ui) platform.ui->MessageBox(MediaRefusalText(status, reason), MediaStatusCaption(status));
  app->busyState = kIdle;
  return wavStatus;
}

}  // namespace

void ReleaseSourceFile(SourceWave* source, FileOps& files) {
  if (source->fileHandle >= 0) files.Close(source->fileHandle);
  source->fileHandle = -1;
}

void ResetSource(App* app) {
  app->envelope = VolumeEnvelope{};
  app->view.position = 0;
  app->view.length = 1;
  ResetCutList(&app->cuts, &app->history);
  ResetAnalysis(&app->analysis);
  app->features = FeatureSignal{};
  app->frames = FrameFeatures{};
  app->notes = DetectionNotes{};
}

DetectorInputs DetectorInputsOf(const App& app) {
  DetectorInputs in;
  in.detector = app.settings.detector;
  in.sourceMode = app.settings.sourceMode;
  in.signal = &app.features;
  in.frames = &app.frames;
  return in;
}

HeaderStatus OpenSourcePath(App* app, Platform& platform, const std::string& path,
                            bool* drewProgress) {
  if (drewProgress) *drewProgress = false;
  FileOps& files = *platform.files;
  UserInterface* ui = platform.ui;
  int handle = files.OpenRead(path);
  if (handle == kOpenNotRegularFile) return Refuse(app, platform, kHeaderNotRegularFile, -1);
  if (handle < 0) return Refuse(app, platform, kHeaderCannotOpen, -1);

  WaveHeader header;
  HeaderStatus status = ReadWaveHeader(files, handle, &header);
  if (status == kHeaderNotRiff || status == kHeaderCompressed || status == kHeaderUnsupported) {
    files.Close(handle);
    return OpenMediaPath(app, platform, path, status, drewProgress);
  }
  if (status != kHeaderAccepted) return Refuse(app, platform, status, handle);

  SourceWave candidate;
  // The stamp is taken before loading, so a change made while loading runs is seen as well.
  if (!files.StampOf(handle, &candidate.loadedStamp)) {
    return Refuse(app, platform, kHeaderCannotOpen, handle);
  }
  candidate.path = path;
  candidate.extensionOffset = ExtensionOffset(path);
  candidate.format = header.format;
  candidate.dataOffset = header.dataOffset;
  candidate.dataSize = header.dataSize;
  candidate.claimedDataSize = header.claimedDataSize;
  candidate.frameCount =
      header.dataSize / header.format.channels / (header.format.bitsPerSample / 8);

  // The envelope is had before anything changes, so a source too long for memory is refused
  // with the previous one still loaded.
  VolumeEnvelope envelope;
  if (!PrepareEnvelope(candidate, &envelope)) return Refuse(app, platform, kHeaderNoMemory, handle);

  // Loading fills the candidate; it becomes the source once its data was read. The previous
  // image goes first so that the free memory counts without it.
  app->source.image.reset();
  app->source.imageBytes = 0;
  NoSystemServices noSystem;
  SystemServices& system = platform.system ? *platform.system : noSystem;
  if (drewProgress) *drewProgress = ui != nullptr;
  // The precise detector's features come from the same blocks; a recording whose features
  // cannot be had in memory loads without them (the precise detector then cuts nothing).
  FeatureSignal features;
  FeaturePass pass;
  BlockConsumer consumer;
  bool measuring = app->measureFeatures &&
                   PrepareFeaturePass(candidate, candidate.dataSize, envelope.length, &features, &pass);
  if (measuring) consumer = FeatureConsumer(&pass);
  LoadPath loaded = LoadSource(&candidate, app->settings.readMode, app->settings.sampleCountChoice,
                               files, system, ui, handle, &envelope, measuring ? &consumer : nullptr);
  if (loaded == kLoadFailedRead) return Refuse(app, platform, kHeaderCannotOpen, handle);
  if (loaded == kLoadFailedMemory) return Refuse(app, platform, kHeaderNoMemory, handle);

  // The file stays open with the source: output reads the file that was analysed.
  ReleaseSourceFile(&app->source, files);
  candidate.fileHandle = handle;
  app->source = std::move(candidate);
  ResetSource(app);
  app->envelope = std::move(envelope);
  if (measuring) {
    FinishFeaturePass(pass, app->source.heldBytes);
    FrameFeatures frames;
    if (ComputeFrameFeatures(features, std::max(1u, std::thread::hardware_concurrency()), &frames)) {
      MonoSamples().swap(features.mono);
      features.present = true;
      app->features = std::move(features);
      app->frames = std::move(frames);
    }
  }

  AnalyseWithDetector(&app->envelope, app->source.format, app->source.dataSize,
                      DetectorInputsOf(*app), &app->analysis, &app->cuts, &app->notes, ui);
  app->view.length = static_cast<int32_t>(app->envelope.length);
  app->busyState = kIdle;
  if (ui) {
    ui->SetMenuState(kCmdSplitOutput, kMenuEnabled);
    ui->SetMenuState(kCmdJoinedOutput, kMenuEnabled);
  }
  return kHeaderAccepted;
}

bool OpenSource(App* app, Platform& platform) {
  if (platform.media) {
    platform.media->Stop();
    platform.media->Close();
  }
  app->busyState = kBusy;
  std::string candidate;
  if (!app->startupFilePath.empty()) {
    candidate = app->startupFilePath;
    app->startupFilePath.clear();
  } else if (!platform.ui || !platform.ui->OpenFileDialog(app->source.path, &candidate)) {
    app->busyState = kIdle;
    return false;
  }
  bool drewProgress = false;
  HeaderStatus status = OpenSourcePath(app, platform, candidate, &drewProgress);
  return status == kHeaderAccepted || drewProgress;
}

}  // namespace spl
