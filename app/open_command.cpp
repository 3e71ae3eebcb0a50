// The window's Open command: the playback device ended, Busy, the path chosen, the file
// opened through the Session.
#include "app/open_command.h"

#include <string>

#include "platform/posix_files.h"
#include "platform/text_encoding.h"

namespace spl {

HeaderStatus OpenSourcePath(App* app, Platform& platform, const std::string& path,
                            bool* drewProgress) {
  HeaderStatus status = OpenSessionSource(app, platform, path, drewProgress);
  if (status != kHeaderAccepted && platform.ui && ResultHasMessage(status)) {
    // The message, then the file it is about and, where the system gave one, its reason.
    std::string text = ResultMessageSjis(status) + "\n" + Utf8ToSjis(path);
    if (status == kResultCannotOpen) {
      std::string reason = ReadFailureReason(path);
      if (!reason.empty()) text += "\n(" + Utf8ToSjis(reason) + ")";
    }
    // A recording the media libraries refused: their reason.
    if (!app->refusalDetail.empty()) text += "\n(" + app->refusalDetail + ")";
    platform.ui->MessageBox(text, ResultCaptionSjis(status));
  }
  return status;
}

bool ChooseSourcePath(App* app, Platform& platform, std::string* candidate) {
  if (platform.media) {
    platform.media->Stop();
    platform.media->Close();
  }
  app->busyState = kBusy;
  if (!app->startupFilePath.empty()) {
    *candidate = app->startupFilePath;
    app->startupFilePath.clear();
  } else if (!platform.ui || !platform.ui->OpenFileDialog(app->source.path, candidate)) {
    app->busyState = kIdle;
    return false;
  }
  return true;
}

bool OpenSource(App* app, Platform& platform) {
  std::string candidate;
  if (!ChooseSourcePath(app, platform, &candidate)) return false;
  bool drewProgress = false;
  HeaderStatus status = OpenSourcePath(app, platform, candidate, &drewProgress);
  return status == kHeaderAccepted || drewProgress;
}

}  // namespace spl
