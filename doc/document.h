// The Document: everything of one opened recording that the core works on and both the
// window and the batch command use: the settings, the source, its envelope and analysis,
// the cut plan and its history.
#pragma once

#include "detect/analysis.h"
#include "detect/cut_list.h"
#include "doc/settings.h"
#include "source/source_wave.h"

namespace spl {

struct Document {
  AppSettings settings;     // modes and output naming values, from config.cfg or the options
  SourceWave source;        // the loaded recording (empty before the first Open)
  VolumeEnvelope envelope;  // its volume, one entry per EnvelopeStep
  AnalysisState analysis;   // histogram and silence level of the last analysis
  CutList cuts;             // the marks and cut flags
  EditHistory history;      // the ring of edits for Undo and Redo
};

// A fresh Document with the defaults (end slot 1).
void InitDocument(Document* doc);

}  // namespace spl
