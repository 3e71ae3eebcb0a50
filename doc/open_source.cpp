// The road of an Open of a Document: check the header, load the file, take it over as the
// source, reset the per-source state and analyse it.
#include "doc/open_source.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "detect/detection.h"
#include "output/output.h"
#include "source/feature_pass.h"
#include "source/loader.h"
#include "source/media_open.h"

namespace spl {

namespace {

// Free memory as reported when a platform gives no system services: none, so disk mode.
class NoSystemServices : public SystemServices {
 public:
  uint64_t AvailablePhysicalMemory() override { return 0; }
};

// The common exit of a refused file: the file closed. Nothing of the loaded source is
// touched; the caller tells the user.
HeaderStatus Refuse(Platform& platform, HeaderStatus status, int handle) {
  if (handle >= 0) platform.files->Close(handle);
  return status;
}

// The result that tells a media refusal.
HeaderStatus MediaResult(MediaStatus status) {
  switch (status) {
    case kMediaNoAudio: return kResultNoAudio;
    case kMediaUnknownCodec: return kResultUnknownCodec;
    case kMediaUnsupported: return kResultMediaUnsupported;
    case kMediaTooLarge: return kResultTooLarge;
    case kMediaNoMemory: return kResultNoMemory;
    case kMediaEmpty: return kResultMediaEmpty;
    case kMediaNoLibrary: return kResultMediaLibraryMissing;
    default: return kResultMediaCannotOpen;
  }
}

// Takes over a decoded candidate as the source, with its envelope, and analyses it. The
// precise detector's features are measured from the decoded sound whenever the document asks
// for them (the window always does, so that a later change of detector finds them; the batch
// command only for the precise detector, since decoding again costs as much as the first decode).
void TakeOverDecoded(Document* doc, Platform& platform, SourceWave* candidate, VolumeEnvelope* envelope) {
  FeatureSignal features;
  FrameFeatures frames;
  FeaturePass pass;
  bool measured = doc->measureFeatures &&
                  PrepareFeaturePass(*candidate, candidate->dataSize, envelope->length, &features, &pass) &&
                  MeasureMediaFeatures(*candidate, &pass);
  if (measured) {
    FinishFeaturePass(pass, candidate->dataSize);
    NoSystemServices noSystem;
    SystemServices& system = platform.system ? *platform.system : noSystem;
    measured = ComputeFrameFeatures(features, std::max(1u, std::thread::hardware_concurrency()),
                                    system, &frames);
  }
  ReleaseSourceFile(&doc->source, *platform.files);
  doc->source = std::move(*candidate);
  ResetDocumentSource(doc);
  doc->envelope = std::move(*envelope);
  if (measured) {
    MonoSamples().swap(features.mono);
    features.present = true;
    doc->features = std::move(features);
    doc->frames = std::move(frames);
  }
  AnalyseWithDetector(&doc->envelope, doc->source.format, doc->source.dataSize, DetectorInputsOf(*doc),
                      &doc->analysis, &doc->cuts, &doc->notes, platform.ui);
  if (platform.ui) {
    platform.ui->SetMenuState(kCmdSplitOutput, kMenuEnabled);
    platform.ui->SetMenuState(kCmdJoinedOutput, kMenuEnabled);
  }
}

// A file the WAV rule refused (wavStatus) is read through the media libraries. When they
// cannot take it either, a RIFF file keeps the WAV rule's result (unless short of memory or
// without the libraries); any other file gets the media road's result, with the libraries'
// reason in doc->refusalDetail.
HeaderStatus OpenMediaSource(Document* doc, Platform& platform, const std::string& path,
                             HeaderStatus wavStatus, bool riff, bool* drewProgress) {
  SourceWave candidate;
  VolumeEnvelope envelope;
  std::string reason;
  if (platform.ui) platform.ui->ReportProgress(0, 1);
  MediaStatus status = LoadMediaSource(*platform.files, path, doc->settings.streamOrdinal,
                                       doc->settings.sampleCountChoice, 0, &candidate, &envelope, &reason);
  if (platform.ui) platform.ui->ReportProgress(1, 1);
  if (status == kMediaOpened) {
    if (drewProgress) *drewProgress = platform.ui != nullptr;
    TakeOverDecoded(doc, platform, &candidate, &envelope);
    return kHeaderAccepted;
  }
  if (riff && status != kMediaNoMemory && status != kMediaNoLibrary) return wavStatus;
  doc->refusalDetail = reason;
  return MediaResult(status);
}

}  // namespace

void ReleaseSourceFile(SourceWave* source, FileOps& files) {
  if (source->fileHandle >= 0) files.Close(source->fileHandle);
  source->fileHandle = -1;
}

void InitDocument(Document* doc) {
  *doc = Document{};
  doc->settings = DefaultSettings();
  doc->cuts.position.back() = 1;
}

void ResetDocumentSource(Document* doc) {
  doc->envelope = VolumeEnvelope{};
  ResetCutList(&doc->cuts, &doc->history);
  ResetAnalysis(&doc->analysis);
  doc->features = FeatureSignal{};
  doc->frames = FrameFeatures{};
  doc->notes = DetectionNotes{};
}

DetectorInputs DetectorInputsOf(const Document& doc) {
  DetectorInputs in;
  in.detector = doc.settings.detector;
  in.sourceMode = doc.settings.sourceMode;
  in.signal = &doc.features;
  in.frames = &doc.frames;
  return in;
}

HeaderStatus OpenDocumentSource(Document* doc, Platform& platform, const std::string& path,
                                bool* drewProgress) {
  if (drewProgress) *drewProgress = false;
  doc->refusalDetail.clear();
  FileOps& files = *platform.files;
  UserInterface* ui = platform.ui;
  int handle = files.OpenRead(path);
  if (handle == kOpenNotRegularFile) return Refuse(platform, kHeaderNotRegularFile, -1);
  if (handle < 0) return Refuse(platform, kHeaderCannotOpen, -1);

  WaveHeader header;
  HeaderStatus status = ReadWaveHeader(files, handle, &header);
  if (status == kHeaderNotRiff || status == kHeaderCompressed || status == kHeaderUnsupported) {
    uint8_t form[4] = {0};
    bool riff = files.ReadAt(handle, 0, form, sizeof form) == 4 &&
                (std::memcmp(form, "RIFF", 4) == 0 || std::memcmp(form, "RF64", 4) == 0 ||
                 std::memcmp(form, "BW64", 4) == 0);
    files.Close(handle);
    return OpenMediaSource(doc, platform, path, status, riff, drewProgress);
  }
  if (status != kHeaderAccepted) return Refuse(platform, status, handle);

  SourceWave candidate;
  // The stamp is taken before loading, so a change made while loading runs is seen as well.
  if (!files.StampOf(handle, &candidate.loadedStamp)) {
    return Refuse(platform, kHeaderCannotOpen, handle);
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
  if (!PrepareEnvelope(candidate, &envelope)) return Refuse(platform, kHeaderNoMemory, handle);

  // Loading fills the candidate; it becomes the source once its data was read. The previous
  // image goes first so that the free memory counts without it.
  doc->source.image.reset();
  doc->source.imageBytes = 0;
  NoSystemServices noSystem;
  SystemServices& system = platform.system ? *platform.system : noSystem;
  if (drewProgress) *drewProgress = ui != nullptr;
  // The precise detector's features come from the same blocks; a recording whose features
  // cannot be had in memory loads without them (the precise detector then cuts nothing).
  // The frames are measured from the same blocks, without keeping the decimated mix; where
  // their FFT plan cannot be had, the mix is kept and they are measured after the load.
  FeatureSignal features;
  FeaturePass pass;
  FrameFeatures frames;
  FramePass framePass;
  BlockConsumer consumer;
  bool measuring = doc->measureFeatures &&
                   PrepareFeaturePass(candidate, candidate.dataSize, envelope.length, &features, &pass, false);
  bool framing = measuring && PrepareFramePass(&pass, &frames, &framePass);
  if (measuring && !framing) {
    measuring = PrepareFeaturePass(candidate, candidate.dataSize, envelope.length, &features, &pass);
  }
  if (measuring) consumer = framing ? FrameConsumer(&framePass) : FeatureConsumer(&pass);
  LoadPath loaded = LoadSource(&candidate, doc->settings.readMode, doc->settings.sampleCountChoice,
                               files, system, ui, handle, &envelope, measuring ? &consumer : nullptr);
  if (loaded != kLoadedFromDisk && loaded != kLoadedIntoMemory) ReleaseFramePass(&framePass);
  if (loaded == kLoadFailedRead) return Refuse(platform, kHeaderCannotOpen, handle);
  if (loaded == kLoadFailedMemory) return Refuse(platform, kHeaderNoMemory, handle);
  // The batch command was asked to stop; its caller sees the stop request and says nothing.
  if (loaded == kLoadStopped) return Refuse(platform, kHeaderCannotOpen, handle);

  // The file stays open with the source: output reads the file that was analysed.
  ReleaseSourceFile(&doc->source, files);
  candidate.fileHandle = handle;
  doc->source = std::move(candidate);
  ResetDocumentSource(doc);
  doc->envelope = std::move(envelope);
  if (measuring) {
    FinishFeaturePass(pass, doc->source.heldBytes);
    bool framed = framing;
    if (framing) {
      FinishFramePass(&framePass);
    } else {
      framed = ComputeFrameFeatures(features, system.WorkerThreadCount(), system, &frames);
    }
    if (framed) {
      MonoSamples().swap(features.mono);
      features.present = true;
      doc->features = std::move(features);
      doc->frames = std::move(frames);
    }
  }

  AnalyseWithDetector(&doc->envelope, doc->source.format, doc->source.dataSize,
                      DetectorInputsOf(*doc), &doc->analysis, &doc->cuts, &doc->notes, ui);
  if (ui) {
    ui->SetMenuState(kCmdSplitOutput, kMenuEnabled);
    ui->SetMenuState(kCmdJoinedOutput, kMenuEnabled);
  }
  return kHeaderAccepted;
}

}  // namespace spl
