// All state of one run of the system, gathered in one record that app/ owns and a test can
// make afresh. The functions of source/, detect/ and output/ take the parts they need.
#pragma once

#include <cstdint>
#include <string>

#include "app/settings.h"
#include "detect/analysis.h"
#include "detect/cut_list.h"
#include "detect/detector.h"
#include "detect/precise_features.h"
#include "source/feature_pass.h"
#include "source/source_wave.h"
#include "view/view_state.h"

namespace spl {

struct App {
  AppSettings settings;
  SourceWave source;
  VolumeEnvelope envelope;
  AnalysisState analysis;
  CutList cuts;
  EditHistory history;
  // The precise detector's features of the loaded source (the decimated mix itself is let go
  // once its frames are measured) and the notes of the last detection.
  FeatureSignal features;
  FrameFeatures frames;
  DetectionNotes notes;
  bool measureFeatures = true;  // measure the features while loading (the batch command: only for the precise detector)
  ViewState view;
  ViewDrawState draw;
  NavigationState nav;
  ClickState clicks;
  PlaybackState playback;
  uint8_t busyState = kIdle;  // BusyState

  // Shell.
  std::string programDir;       // directory of the program, no trailing '/'
  std::string startupFilePath;  // file named on the command line, until the first Open
  uint8_t openAtStart = 0;      // OpenAtStartFlag
  bool quitRequested = false;   // the quit path ran
};

// Makes a fresh App with the defaults (end slot 1, view length 1).
void InitApp(App* app);

}  // namespace spl
