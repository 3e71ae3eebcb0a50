// The output-name settings window: its controls, its window procedure, the checks that
// store the four naming values as the user types, and the sample panel with two names.
#include "app/name_window.h"

#include <cstring>
#include <iterator>
#include <string>

#include "doc/settings.h"
#include "output/segments.h"
#include "platform/name_window_host.h"
#include "platform/window_text.h"

namespace spl {

namespace {

// "出力ファイル名の設定"
constexpr WindowText kTitle = {
    "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xCC\x90\xDD\x92\xE8",
    "Output file names"};
constexpr int kOuterWidth = 450;   // pixels, caption and frame included
constexpr int kOuterHeight = 276;

constexpr uint32_t kEditSeparator = 1000;
constexpr uint32_t kEditDigits = 1001;
constexpr uint32_t kEditFirstNumber = 1002;
constexpr uint32_t kEditSuffix = 1003;
constexpr uint32_t kButtonOk = 1004;

// In creation order, which is also the Tab order.
const NameControl kControls[] = {
    {kEditSeparator, kControlEdit, 270, 28, 30, 21, false, false, ""},
    {kEditDigits, kControlEdit, 254, 53, 16, 21, true, true, ""},
    {kEditFirstNumber, kControlEdit, 314, 53, 39, 21, true, true, ""},
    {kEditSuffix, kControlEdit, 285, 153, 128, 21, false, false, ""},
    {kButtonOk, kControlButton, 173, 224, 100, 21, false, false, "OK"},
};

constexpr size_t kNumberReadBytes = 14;  // a number edit is read with a 15-byte buffer
constexpr size_t kSampleCells = 40;      // each sample covers the longer one drawn before it

// The frames leave a gap in their top edge for the group's title.
const int kSplitFrame[] = {276, 14, 428, 14, 428, 110, 15, 110, 15, 14, 160, 14};
const int kJoinFrame[] = {276, 139, 428, 139, 428, 210, 15, 210, 15, 139, 160, 139};
constexpr int kFramePoints = 6;
static_assert(std::size(kSplitFrame) == 2 * kFramePoints);
static_assert(std::size(kJoinFrame) == 2 * kFramePoints);

// A label of the panel in both languages. The English one may stand elsewhere on its line:
// "+ 番号 [ ] 桁（ [ ] から）" reads "+ number of digits [ ] from [ ]" in English.
struct PanelLabel {
  int x = 0;  // client pixels
  int y = 0;
  const char* textSjis = "";
  int englishX = 0;  // client pixels, on the same line
  const char* english = "";
};

const PanelLabel kLabels[] = {
    // "分割して出力": in the gap of the frame's top edge, x = 160..276
    {170, 5, "\x95\xAA\x8A\x84\x82\xB5\x82\xC4\x8F\x6F\x97\xCD", 170, "Split output"},
    // "入力ファイル名 + つなぎの文字"
    {30, 30,
     "\x93\xFC\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x20\x2B\x20\x82\xC2\x82\xC8"
     "\x82\xAC\x82\xCC\x95\xB6\x8E\x9A",
     30, "Recording name + separator"},
    // "+ 番号": before the digits edit at x = 254
    {200, 55, "\x2B\x20\x94\xD4\x8D\x86", 100, "+ number of digits"},
    // "桁（": before the first number's edit at x = 314
    {278, 55, "\x8C\x85\x81\x69", 278, "from"},
    // "から）"
    {360, 55, "\x82\xA9\x82\xE7\x81\x6A", 360, ""},
    // "連結して出力"
    {170, 130, "\x98\x41\x8C\x8B\x82\xB5\x82\xC4\x8F\x6F\x97\xCD", 170, "Joined output"},
    // "入力ファイル名 + 後につける文字": before the suffix edit at x = 285
    {30, 155,
     "\x93\xFC\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x20\x2B\x20\x8C\xE3\x82\xC9"
     "\x82\xC2\x82\xAF\x82\xE9\x95\xB6\x8E\x9A",
     30, "Recording name + added text"},
};

// "サンプル　FileName": the name stem shown in both samples.
constexpr WindowText kSampleStem = {
    "\x83\x54\x83\x93\x83\x76\x83\x8B\x81\x40\x46\x69\x6C\x65\x4E\x61\x6D\x65",
    "Sample: FileName"};
constexpr int kSampleX = 30;
constexpr int kSplitSampleY = 80;
constexpr int kJoinSampleY = 180;

constexpr uint32_t kBlack = Rgb(0, 0, 0);

// Everything the procedure works on while the window is open.
struct NameWindowState {
  App* app = nullptr;
  Platform* platform = nullptr;
  NameWindowHost* host = nullptr;
  Surface* panel = nullptr;  // the drawing context kept from WM_INITDIALOG
  bool restoring = false;    // an edit is being given its stored text back
  bool closed = false;       // the window was destroyed; later messages are ignored
};

// Bytes of text that form whole characters: a double-byte character cut by a byte limit
// is left out instead of keeping its lead byte alone.
size_t WholeCharacterBytes(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsSjisLeadByte(static_cast<uint8_t>(text[i]))) {
      if (i + 1 >= text.size()) break;
      i += 2;
    } else {
      i += 1;
    }
  }
  return i;
}

// What a control holds up to its first NUL, read with a buffer of bufferBytes.
std::string ReadEdit(NameWindowHost* host, uint32_t id, size_t bufferBytes) {
  std::string text = host->GetControlText(id, bufferBytes - 1);
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  if (text.size() > bufferBytes - 1) text.resize(bufferBytes - 1);
  return text;
}

// The text as a field of exactly kSampleCells cells.
std::string SampleField(std::string text) {
  text.resize(kSampleCells, ' ');
  return text;
}

std::string SplitSample(const AppSettings& settings) {
  std::string text = Localized(kSampleStem);
  text += SettingsFieldText(settings.numberSeparator, kSeparatorBytes);
  // As the split names have it: digits above nine count as nine, none (or a value that
  // wrapped below 0) gives no number, and the number is taken mod 10^9.
  text += NumberText(settings.firstNumber, settings.numberDigits);
  text += ".wav";
  return SampleField(text);
}

std::string JoinedSample(const AppSettings& settings) {
  std::string text = Localized(kSampleStem);
  text += SettingsFieldText(settings.outputSuffix, kSuffixBytes);
  text += ".wav";
  return SampleField(text);
}

// Frames, titles, labels and the two samples, on the kept drawing context.
void DrawSamplePanel(NameWindowState* w) {
  Surface* s = w->panel;
  if (!s) return;
  SelectPen(s, Pen{kBlack, 2});
  Polyline(s, kSplitFrame, kFramePoints);
  Polyline(s, kJoinFrame, kFramePoints);
  const bool english = CurrentLanguage() == kLanguageEnglish;
  for (const PanelLabel& label : kLabels) {
    TextOut(s, english ? label.englishX : label.x, label.y,
            english ? label.english : label.textSjis);
  }
  TextOut(s, kSampleX, kSplitSampleY, SplitSample(w->app->settings));
  TextOut(s, kSampleX, kJoinSampleY, JoinedSample(w->app->settings));
}

void RedrawSamplePanel(NameWindowState* w) {
  DrawSamplePanel(w);
  w->host->UpdatePanel();
}

// What is read of an edit to check it whole: far more than either field holds.
constexpr size_t kWholeEditBytes = 4096;

// EN_CHANGE of a text edit: a forbidden byte anywhere in the edit's whole text (second bytes
// of double-byte characters included), or a text longer than the field holds, beeps and
// gives the edit its stored text back; so the field is limited as it is typed and nothing
// typed past the limit slips through unchecked.
void CheckAndStoreText(NameWindowState* w, uint32_t id, char* field, size_t fieldBytes) {
  // The stored text put back raises EN_CHANGE again; it is what is stored already.
  if (w->restoring) return;
  std::string text = ReadEdit(w->host, id, kWholeEditBytes);
  const bool tooLong = text.size() > fieldBytes - 1;
  for (char c : text) {
    if (tooLong || IsForbiddenNameByte(static_cast<uint8_t>(c))) {
      w->platform->ui->Beep();
      w->restoring = true;
      w->host->SetControlText(id, SettingsFieldText(field, fieldBytes));
      w->restoring = false;
      return;
    }
  }
  // Straight into the field with its terminator, as the edit's text is read: the bytes
  // after the terminator stay as they were.
  size_t bytes = WholeCharacterBytes(text);
  std::memcpy(field, text.data(), bytes);
  field[bytes] = 0;
  RedrawSamplePanel(w);
}

// The value of a number edit: decimal digits in 32-bit arithmetic that wraps; empty is 0.
uint32_t NumberEditValue(NameWindowState* w, uint32_t id) {
  std::string text = ReadEdit(w->host, id, kNumberReadBytes + 1);
  uint32_t value = 0;
  for (char c : text) value = value * 10u + (static_cast<uint32_t>(static_cast<uint8_t>(c)) - 48u);
  return value;
}

void CloseNameWindow(NameWindowState* w) {
  w->platform->ui->EnableMainWindow(true);
  w->closed = true;
  w->host->Destroy();
}

void InitNameWindow(NameWindowState* w) {
  NameWindowHost* host = w->host;
  for (const NameControl& control : kControls) host->CreateControl(control);
  w->panel = &host->PanelSurface();
  SetTextColor(w->panel, kBlack);
  SetBkColor(w->panel, host->ButtonFaceColor());

  // Values that came from config.cfg may hold characters no file name may hold.
  AppSettings& settings = w->app->settings;
  CleanNameField(settings.numberSeparator, kSeparatorBytes);
  CleanNameField(settings.outputSuffix, kSuffixBytes);

  // Each text raises EN_CHANGE, so the handlers store the same values again. The numbers
  // are written as unsigned 32-bit decimals, so that reading them back gives the same bits.
  host->SetControlText(kEditSeparator,
                       SettingsFieldText(settings.numberSeparator, kSeparatorBytes));
  host->SetControlText(kEditDigits, std::to_string(static_cast<uint32_t>(settings.numberDigits)));
  host->SetControlText(kEditFirstNumber, std::to_string(settings.firstNumber));
  host->SetControlText(kEditSuffix, SettingsFieldText(settings.outputSuffix, kSuffixBytes));
  host->SetFocus(kEditSeparator);
}

void OnCommand(NameWindowState* w, uint32_t wParam) {
  uint32_t id = wParam & 0xFFFF;
  uint32_t code = wParam >> 16;
  AppSettings& settings = w->app->settings;
  if (code == kNotifyEditChange) {
    switch (id) {
      case kEditSeparator:
        CheckAndStoreText(w, id, settings.numberSeparator, kSeparatorBytes);
        break;
      case kEditSuffix:
        CheckAndStoreText(w, id, settings.outputSuffix, kSuffixBytes);
        break;
      case kEditDigits:
        settings.numberDigits = static_cast<int32_t>(NumberEditValue(w, id));
        RedrawSamplePanel(w);
        break;
      case kEditFirstNumber:
        settings.firstNumber = NumberEditValue(w, id);
        RedrawSamplePanel(w);
        break;
      default:
        break;
    }
  } else if (code == kNotifyButtonClicked && id == kButtonOk) {
    CloseNameWindow(w);
  }
}

void NameWindowProc(void* context, const Message& message) {
  auto* w = static_cast<NameWindowState*>(context);
  if (w->closed) return;
  switch (message.id) {
    case kMsgInitDialog:
      InitNameWindow(w);
      break;
    case kMsgPaint:
      DrawSamplePanel(w);
      break;
    case kMsgCommand:
      OnCommand(w, message.wParam);
      break;
    case kMsgClose:
      CloseNameWindow(w);
      break;
    default:
      // WM_DESTROY has nothing to release: the panel belongs to the host. Everything else
      // gets the host's default handling.
      break;
  }
}

}  // namespace

void RunNameWindow(App* app, Platform& platform) {
  NameWindowHost* host = platform.nameWindow;
  if (!host || !platform.ui) return;  // a platform without windows (the batch command)
  NameWindowState state;
  state.app = app;
  state.platform = &platform;
  state.host = host;
  host->Create(Localized(kTitle), kOuterWidth, kOuterHeight, NameWindowProc, &state);
  NameWindowProc(&state, Message{kMsgInitDialog, 0, 0});
  host->Show();
  platform.ui->EnableMainWindow(false);
  host->RunModal();
}

}  // namespace spl
