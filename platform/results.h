// The results the system's operations return, and the one table of the texts that tell them
// to the user. The core returns a result; the window and the batch command show its text.
#pragma once

#include <string>

namespace spl {

enum Result : int {
  kResultOk = 0,
  // Opening a source: the header check and the loading.
  kResultCannotOpen,
  kResultNotRiff,
  kResultCompressed,
  kResultEmpty,
  kResultUnsupported,
  kResultNotRegularFile,
  kResultNoMemory,
  // Output.
  kResultNothingLoaded,  // no envelope: nothing done, nothing said
  kResultSameAsSource,
  kResultNamesRepeat,
  kResultWriteFailed,
  kResultInterrupted,    // the batch command was asked to stop: nothing said
  kResultNothingKept,
  kResultSourceChanged,
  // The window's start.
  kResultPictureMissing,
  // Opening a recording through the media libraries (their reason is shown after the text).
  kResultMediaCannotOpen,
  kResultNoAudio,
  kResultUnknownCodec,
  kResultMediaUnsupported,
  kResultTooLarge,
  kResultMediaEmpty,
  kResultMediaLibraryMissing,  // the media libraries cannot be loaded (the failing one is named)
  kResultCount
};

// The message and caption of a result in the current language, UTF-8; "" for one that shows
// nothing (and for a value outside the table).
const char* ResultMessageUtf8(Result result);
const char* ResultCaptionUtf8(Result result);
// The same in Shift-JIS, as the window's message boxes take them; converted once for
// each language.
const std::string& ResultMessageSjis(Result result);
const std::string& ResultCaptionSjis(Result result);
// Whether the result has a message to show.
bool ResultHasMessage(Result result);

}  // namespace spl
