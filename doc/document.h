// The Document: everything of one opened recording that the core works on and both the
// window and the batch command use: the settings, the source, its envelope and analysis,
// the cut plan and its history, the precise detector's features and the detection's notes.
#pragma once

#include <string>

#include "detect/analysis.h"
#include "detect/cut_list.h"
#include "detect/detector.h"
#include "detect/precise_features.h"
#include "doc/settings.h"
#include "source/feature_pass.h"
#include "source/source_wave.h"

namespace spl {

struct Document {
  AppSettings settings;     // modes and output naming values, from config.cfg or the options
  SourceWave source;        // the loaded recording (empty before the first Open)
  VolumeEnvelope envelope;  // its volume, one entry per EnvelopeStep
  AnalysisState analysis;   // histogram and silence level of the last analysis
  CutList cuts;             // the marks and cut flags
  EditHistory history;      // the ring of edits for Undo and Redo
  // The precise detector's features of the loaded source (the decimated mix itself is let go
  // once its frames are measured) and the notes of the last detection.
  FeatureSignal features;
  FrameFeatures frames;
  DetectionNotes notes;
  // Measure the features while loading (the batch command: only for the precise detector).
  bool measureFeatures = true;
  // The media libraries' reason for the last refused Open ("" when none): shown after the
  // result's text.
  std::string refusalDetail;
};

// A fresh Document with the defaults (end slot 1).
void InitDocument(Document* doc);

}  // namespace spl
