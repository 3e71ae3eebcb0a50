// The Qt 6 desktop backend: the main window with its menu bar and the 1000x580 client that
// shows the window surface, the dialogs and message boxes, and our message queue.
// Qt only translates: every event becomes one of our messages; the system decides the rest.
#include "platform/qt/qt_backend.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMimeData>
#include <QWheelEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/language.h"
#include "platform/posix_files.h"
#include "platform/recording_names.h"
#include "platform/text_encoding.h"

namespace spl {

namespace {

constexpr int kClientWidth = 1000;   // client area of the main window, pixels
constexpr int kClientHeight = 580;
constexpr int kWindowLeft = 8;       // the window's left edge on the desktop, pixels
constexpr uint32_t kClassBackground = Rgb(48, 48, 48);  // the main window's background
// The right double click; the window procedure leaves it to the default handling.
constexpr uint32_t kMsgRButtonDblClk = 0x0206;
// The filters of the open dialog: every recording, then WAV alone. The label is what the
// user reads (in English with a name before the patterns); the patterns take the
// upper-case spellings too, as the desktop's filters do.
constexpr const char* kWavFilter = "(*.wav) (*.wav *.WAV *.Wav)";
constexpr LocalText kRecordingsName = {"", "Recordings "};
constexpr LocalText kWavName = {"", "WAV files "};

QString OpenDialogFilters() {
  QString label, patterns;
  for (size_t i = 0; i < kRecordingExtensionCount; ++i) {
    QString ext = QString::fromLatin1(kRecordingExtensions[i]);
    label += (i ? " *." : "*.") + ext;
    patterns += (i ? " *." : "*.") + ext + " *." + ext.toUpper();
  }
  return QString::fromUtf8(Localized(kRecordingsName)) + "(" + label + ") (" + patterns +
         ");;" + QString::fromUtf8(Localized(kWavName)) + QString::fromLatin1(kWavFilter);
}

// The filters of the marks dialogs, in MarksDialogFilter order.
constexpr LocalText kMarksFilters[kMarksFilterCount] = {
    {"JSON のプラン (*.json)", "JSON plan (*.json)"},
    {"Audacity のラベル (*.txt)", "Audacity labels (*.txt)"},
    {"EDL (*.edl)", "EDL (*.edl)"},
};
// The open dialog starts on every marks file at once, so an edited label track or EDL shows
// beside the plans without a change of filter (the patterns in upper case too).
constexpr LocalText kAnyMarksFilter = {
    "マークのファイル (*.json *.txt *.edl) (*.json *.txt *.edl *.JSON *.TXT *.EDL)",
    "Marks files (*.json *.txt *.edl) (*.json *.txt *.edl *.JSON *.TXT *.EDL)"};
constexpr LocalText kImportMarksCaption = {"マークを読み込む", "Import marks"};
constexpr LocalText kExportMarksCaption = {"マークを書き出す", "Export marks"};

QString MarksFilterText(int32_t filter) { return QString::fromUtf8(Localized(kMarksFilters[filter])); }

QString MarksDialogFilters() {
  QString filters;
  for (int32_t i = 0; i < kMarksFilterCount; ++i) filters += (i ? ";;" : "") + MarksFilterText(i);
  return filters;
}

// A running gesture's timer ticks every few milliseconds; showing the surface about 100 times
// a second is what the eye needs.
constexpr uint64_t kShowIntervalMs = 10;

uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t KeyStateOf(const QMouseEvent* event) {
  uint32_t keys = 0;
  if (event->buttons() & Qt::LeftButton) keys |= kMkLButton;
  if (event->buttons() & Qt::RightButton) keys |= kMkRButton;
  if (event->modifiers() & Qt::ShiftModifier) keys |= kMkShift;
  return keys;
}

}  // namespace

QString SjisToQString(const std::string& sjis) {
  return QString::fromStdString(SjisToUtf8(sjis));
}

std::string QStringToSjis(const QString& text) {
  return Utf8ToSjis(text.toStdString());
}

std::string QtCommandLine(int argc, char** argv) {
  std::string program = ExecutablePath();
  if (program.empty() && argc > 0 && argv[0]) program = argv[0];
  std::string line = program.find(' ') != std::string::npos ? "\"" + program + "\"" : program;
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  return line;
}

bool LoadJapaneseQtTranslations(QTranslator* translator) {
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

void SizeBoxToItsTitle(QMessageBox* box) {
  // The title bar's font is the desktop's; room for the icon and the close box on top.
  constexpr int kTitleBarExtraPixels = 140;
  const int width = QFontMetrics(QApplication::font()).horizontalAdvance(box->windowTitle()) +
                    kTitleBarExtraPixels;
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  if (grid == nullptr) return;
  // A message box keeps to its own size hint; a spacer under its contents widens it.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// ---- message queue -------------------------------------------------------------------------

QtQueue::QtQueue() : context_(new QObject()) {}

QtQueue::~QtQueue() {
  for (auto& entry : timers_) delete entry.second;
  delete context_;
}

void QtQueue::PostFromWorker(const Message& message, bool last) {
  (void)last;
  QMetaObject::invokeMethod(
      context_, [this, message]() { messages_.push_back(message); }, Qt::QueuedConnection);
}

bool QtQueue::Get(Message* message) {
  if (ui_) {
    uint64_t now = MonotonicMs();
    // Before an idle wait everything drawn is shown; while a gesture's timer runs, the
    // drawing of its ticks is shown at the eye's rate.
    bool idle = messages_.empty() && !AnyTimerActive();
    if (idle || now - lastShowMs_ >= kShowIntervalMs) {
      lastShowMs_ = now;
      ui_->ShowSurfaceChanges(false);
    }
  }
  while (!quitPosted_ && messages_.empty()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (quitPosted_) return false;
  *message = messages_.front();
  messages_.pop_front();
  return true;
}

bool QtQueue::Peek(Message* message) {
  QCoreApplication::processEvents();
  if (messages_.empty()) return false;
  *message = messages_.front();
  messages_.pop_front();
  return true;
}

void QtQueue::Post(const Message& message) { messages_.push_back(message); }

void QtQueue::SetTimer(uint32_t timerId, uint32_t delayMs) {
  DropQueuedTicks(timerId);
  QTimer*& timer = timers_[timerId];
  if (timer == nullptr) {
    timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout,
                     [this, timerId]() { messages_.push_back(Message{kMsgTimer, timerId, 0}); });
  }
  timer->start(static_cast<int>(delayMs));
}

void QtQueue::KillTimer(uint32_t timerId) {
  auto found = timers_.find(timerId);
  if (found != timers_.end()) found->second->stop();
  DropQueuedTicks(timerId);
}

void QtQueue::DropQueuedTicks(uint32_t timerId) {
  for (auto it = messages_.begin(); it != messages_.end();) {
    if (it->id == kMsgTimer && it->wParam == timerId) {
      it = messages_.erase(it);
    } else {
      ++it;
    }
  }
}

bool QtQueue::AnyTimerActive() const {
  for (const auto& entry : timers_) {
    if (entry.second->isActive()) return true;
  }
  return false;
}

void QtQueue::PostDoubleClick(const Message& message, uint32_t pressId) {
  if (!messages_.empty() && messages_.back().id == pressId) {
    messages_.back() = message;
  } else {
    messages_.push_back(message);
  }
}

// ---- the window ----------------------------------------------------------------------------

double ClientScaleFor(double devicePixelRatio) {
  constexpr double kDoubleFromRatio = 1.5;
  return devicePixelRatio >= kDoubleFromRatio ? 2.0 / devicePixelRatio : 1.0;
}

int SurfaceCoordinate(double clientCoordinate, double scale) {
  // A hair of slack, so that the client coordinate of a pixel's edge lands in that pixel.
  return static_cast<int>(std::floor(clientCoordinate / scale + 1e-9));
}

// Shows the window surface pixel for pixel and turns the mouse into messages.
class QtClientWidget : public QWidget {
 public:
  QtClientWidget(QtUi* ui, const Surface* surface, QWidget* parent)
      : QWidget(parent), ui_(ui), surface_(surface) {
    QScreen* screen = QGuiApplication::primaryScreen();
    scale_ = ClientScaleFor(screen ? screen->devicePixelRatio() : 1.0);
    setFixedSize(static_cast<int>(std::lround(kClientWidth * scale_)),
                 static_cast<int>(std::lround(kClientHeight * scale_)));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // A window of its own, so the client area is a real 1000x580 window on the display.
    setAttribute(Qt::WA_NativeWindow);
    // Keys reach the window through the client, which keeps the focus.
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Format_RGB32 ignores the top byte, so the surface's 0x00RRGGBB pixels are used as they
    // are, without a copy.
    const QImage image(reinterpret_cast<const uchar*>(surface_->pixels.data()),
                       surface_->width, surface_->height, surface_->width * 4,
                       QImage::Format_RGB32);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Scaled, each pixel stays a sharp block: no smoothing of the image.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (scale_ == 1.0) {
      painter.drawImage(event->rect().topLeft(), image, event->rect());
    } else {
      painter.drawImage(QRectF(0, 0, kClientWidth * scale_, kClientHeight * scale_), image);
    }
  }

 public:
  // Shows rows top .. top + rows - 1 of the surface: at once (now) or at the next paint.
  void ShowRows(int top, int rows, bool now) {
    const int y = static_cast<int>(std::floor(top * scale_));
    const int h = static_cast<int>(std::ceil((top + rows) * scale_)) - y;
    if (now) {
      repaint(0, y, width(), h);
    } else {
      update(0, y, width(), h);
    }
  }

 protected:

  void mousePressEvent(QMouseEvent* event) override {
    Forward(event, kMsgLButtonDown, kMsgRButtonDown);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    Forward(event, kMsgLButtonUp, kMsgRButtonUp);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    Forward(event, kMsgLButtonDblClk, kMsgRButtonDblClk);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!ui_->OnKey(event->key(), (mods & Qt::ShiftModifier) != 0,
                    (mods & Qt::ControlModifier) != 0)) {
      QWidget::keyPressEvent(event);
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    // One notch is 120 eighths of a degree; a touchpad's smaller turns add up to notches.
    wheelEighths_ += event->angleDelta().y();
    const int notches = wheelEighths_ / 120;
    wheelEighths_ -= notches * 120;
    if (notches != 0) {
      uint32_t keys = 0;
      if (event->modifiers() & Qt::ShiftModifier) keys |= kMkShift;
      if (event->modifiers() & Qt::ControlModifier) keys |= kMkControl;
      QPointF at = event->position();
      ui_->OnWheel(notches, keys, SurfaceCoordinate(at.x(), scale_),
                   SurfaceCoordinate(at.y(), scale_));
    }
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    QPointF at = event->position();
    ui_->OnMouse(kMsgMouseMove, KeyStateOf(event), SurfaceCoordinate(at.x(), scale_),
                 SurfaceCoordinate(at.y(), scale_));
  }

 private:
  QtUi* ui_;
  const Surface* surface_;
  int wheelEighths_ = 0;  // wheel turn not yet a whole notch
  double scale_ = 1.0;    // logical client pixels per surface pixel (ClientScaleFor)

  void Forward(QMouseEvent* event, uint32_t leftId, uint32_t rightId) {
    uint32_t id = 0;
    if (event->button() == Qt::LeftButton) {
      id = leftId;
      ui_->OnLeftButton(leftId != kMsgLButtonUp);
    } else if (event->button() == Qt::RightButton) {
      id = rightId;
    } else if (event->button() == Qt::MiddleButton && leftId == kMsgLButtonDown) {
      id = kMsgMButtonDown;
    } else {
      return;
    }
    QPointF at = event->position();
    ui_->OnMouse(id, KeyStateOf(event), SurfaceCoordinate(at.x(), scale_),
                 SurfaceCoordinate(at.y(), scale_));
  }
};

// The frame: a close request becomes the close message; the system ends the run itself.
class QtMainFrame : public QMainWindow {
 public:
  explicit QtMainFrame(QtUi* ui) : ui_(ui) { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      ui_->OnDrop(QFile::encodeName(url.toLocalFile()).toStdString());
      event->acceptProposedAction();
      return;  // one file is opened, as the Open command opens one
    }
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    ui_->OnCloseRequest();
  }

 private:
  QtUi* ui_;
};

QtUi::QtUi(QtQueue* queue) : queue_(queue) {
  InitSurface(&surface_, kClientWidth, kClientHeight, kClassBackground);
  shown_ = surface_.pixels;
  queue_->AttachWindow(this);
  window_ = new QtMainFrame(this);
  // Caption, system menu, minimise and close; no maximise box and no sizing border.
  window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
  client_ = new QtClientWidget(this, &surface_, window_);
  window_->setCentralWidget(client_);
  window_->menuBar()->setNativeMenuBar(false);
  window_->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QtUi::~QtUi() {
  queue_->AttachWindow(nullptr);
  delete window_;
}

QMainWindow* QtUi::MainWindow() { return window_; }

void QtUi::LanguageChanged() {
  if (CurrentLanguage() != kLanguageJapanese) {
    if (japaneseQt_) QCoreApplication::removeTranslator(japaneseQt_.get());
    japaneseQt_.reset();
    return;
  }
  if (japaneseQt_) return;
  auto translator = std::make_unique<QTranslator>();
  if (LoadJapaneseQtTranslations(translator.get())) japaneseQt_ = std::move(translator);
}
QWidget* QtUi::ClientWidget() { return client_; }

void QtUi::Show() {
  window_->adjustSize();
  QScreen* screen = window_->screen();
  if (screen) {
    // Centred vertically; the top stays on the screen when the screen is too low.
    QRect desktop = screen->geometry();
    int frameHeight = window_->frameGeometry().height() - kClientHeight;
    int y = (desktop.height() - kClientHeight - frameHeight) / 2;
    window_->move(desktop.x() + kWindowLeft, desktop.y() + (y > 0 ? y : 0));
  }
  window_->show();
  client_->setFocus();
}

void QtUi::SetMenuBar(const MenuEntry* entries, size_t count) {
  QMenuBar* bar = window_->menuBar();
  // A bar built before (in the other language) goes with its menus, their items and submenus.
  std::vector<QMenu*> oldMenus;
  for (QAction* action : bar->actions()) {
    if (action->menu()) oldMenus.push_back(action->menu());
  }
  bar->clear();
  for (QMenu* old : oldMenus) delete old;
  actions_.clear();
  states_.clear();
  QMenu* menu = nullptr;     // the menu of the bar that depth-1 entries go to
  QMenu* submenu = nullptr;  // the submenu that depth-2 entries go to
  for (size_t i = 0; i < count; ++i) {
    const MenuEntry& entry = entries[i];
    QString text = SjisToQString(entry.textSjis ? entry.textSjis : "");
    if (entry.depth == 0) {
      menu = bar->addMenu(text);
      submenu = nullptr;
      continue;
    }
    QMenu* parent = entry.depth == 1 ? menu : entry.depth == 2 ? submenu : nullptr;
    if (!parent) continue;  // an entry without a menu above it
    if (entry.depth == 1) submenu = nullptr;
    if (text.isEmpty()) {
      parent->addSeparator();
      continue;
    }
    bool heading = entry.commandId == 0 && i + 1 < count && entries[i + 1].depth > entry.depth;
    if (heading) {
      if (entry.depth == 1) submenu = parent->addMenu(text);
      continue;
    }
    QAction* action = parent->addAction(text);
    uint32_t id = entry.commandId;
    action->setData(static_cast<uint>(id));
    if (id != 0) {
      actions_[id] = action;
      states_[id] = entry.initialState;
    }
    ApplyState(action, entry.initialState);
    QObject::connect(action, &QAction::triggered, action, [this, action, id]() {
      // Qt flips a checkable item by itself; the system sets the marks, so undo that.
      auto known = states_.find(id);
      ApplyState(action, known != states_.end() ? known->second : kMenuEnabled);
      queue_->Post(Message{kMsgCommand, id, 0});
    });
  }
}

void QtUi::ApplyState(QAction* action, uint32_t state) {
  // The bits of the state: 1 and 2 gray the item, 8 checks it.
  bool checked = (state & kMenuChecked) != 0;
  action->setCheckable(checked);
  action->setChecked(checked);
  action->setEnabled((state & kMenuGrayed) == 0);
}

uint32_t QtUi::MenuState(uint32_t commandId) {
  auto found = states_.find(commandId);
  return found == states_.end() ? kMenuGrayed : found->second;
}

void QtUi::SetMenuKeyText(uint32_t commandId, const std::string& keyText) {
  auto found = actions_.find(commandId);
  if (found == actions_.end()) return;
  // Text after a tab is drawn in the menu's key column; the key itself comes as a message.
  QString text = found->second->text();
  int tab = text.indexOf(QLatin1Char('\t'));
  if (tab >= 0) text.truncate(tab);
  found->second->setText(text + QLatin1Char('\t') + QString::fromLatin1(keyText.c_str()));
}

void QtUi::SetRecentFiles(uint32_t firstCommandId, const std::string* labels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    auto found = actions_.find(firstCommandId + static_cast<uint32_t>(i));
    if (found == actions_.end()) continue;
    // "&1" .. "&5" as mnemonics; an "&" in a name is doubled so that it shows.
    QString name = QString::fromStdString(labels[i]).replace(QLatin1Char('&'), QLatin1String("&&"));
    found->second->setText(QStringLiteral("&%1 ").arg(i + 1) + name);
    found->second->setVisible(!labels[i].empty());
  }
}

bool QtUi::TakeDroppedPath(std::string* path) {
  if (dropped_.empty()) return false;
  *path = dropped_.front();
  dropped_.pop_front();
  return true;
}

void QtUi::SetMenuState(uint32_t commandId, uint32_t state) {
  auto found = actions_.find(commandId);
  if (found == actions_.end()) return;
  states_[commandId] = state;
  ApplyState(found->second, state);
}

bool QtUi::ShowSurfaceChanges(bool now) {
  const size_t rowPixels = static_cast<size_t>(surface_.width);
  const int rows = surface_.height;
  if (surface_.pixels.size() != shown_.size()) shown_.assign(surface_.pixels.size(), ~0u);
  const uint32_t* drawn = surface_.pixels.data();
  uint32_t* shown = shown_.data();
  const size_t rowBytes = rowPixels * sizeof(uint32_t);
  int top = 0;
  while (top < rows && std::memcmp(drawn + top * rowPixels, shown + top * rowPixels, rowBytes) == 0)
    ++top;
  if (top == rows) return false;
  int bottom = rows - 1;
  while (bottom > top &&
         std::memcmp(drawn + bottom * rowPixels, shown + bottom * rowPixels, rowBytes) == 0)
    --bottom;
  std::memcpy(shown + top * rowPixels, drawn + top * rowPixels,
              rowBytes * static_cast<size_t>(bottom - top + 1));
  if (client_->isVisible()) {
    client_->ShowRows(top, bottom - top + 1, now);
  }
  return true;
}

void QtUi::UpdateWindow() {
  // Shown at once; Qt's events are taken only by the main loop's Get (long operations run on
  // worker threads, so the window's thread is never kept from it for long).
  ShowSurfaceChanges(true);
}

void QtUi::SetTitle(const std::string& titleSjis) {
  window_->setWindowTitle(SjisToQString(titleSjis));
}

void QtUi::MessageBox(const std::string& textSjis, const std::string& captionSjis) {
  // Before the window is shown (the picture missing at start) the box stands on its own,
  // centred on the screen rather than over a window that is not there.
  QMessageBox box(QMessageBox::NoIcon, SjisToQString(captionSjis), SjisToQString(textSjis),
                  QMessageBox::Ok, window_->isVisible() ? window_ : nullptr);
  SizeBoxToItsTitle(&box);
  box.exec();
}

bool QtUi::AskYesNo(const std::string& textSjis, const std::string& captionSjis) {
  QMessageBox box(QMessageBox::Question, SjisToQString(captionSjis), SjisToQString(textSjis),
                  QMessageBox::Yes | QMessageBox::No, window_->isVisible() ? window_ : nullptr);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  SizeBoxToItsTitle(&box);
  return box.exec() == QMessageBox::Yes;
}

void QtUi::Beep() { QApplication::beep(); }

bool QtUi::OpenFileDialog(const std::string& initialPath, std::string* path) {
  QString start = initialPath.empty() ? QString() : QFile::decodeName(initialPath.c_str());
  QString chosen = QFileDialog::getOpenFileName(window_, QString(), start,
                                                OpenDialogFilters(), nullptr,
                                                QFileDialog::HideNameFilterDetails);
  if (chosen.isEmpty()) return false;
  *path = QFile::encodeName(chosen).toStdString();
  return true;
}

bool QtUi::OpenMarksDialog(const std::string& initialPath, std::string* path) {
  QString start = initialPath.empty() ? QString() : QFile::decodeName(initialPath.c_str());
  QString selected = QString::fromUtf8(Localized(kAnyMarksFilter));
  QString chosen = QFileDialog::getOpenFileName(window_, QString::fromUtf8(Localized(kImportMarksCaption)),
                                                start, MarksDialogFilters() + ";;" + selected, &selected);
  if (chosen.isEmpty()) return false;
  *path = QFile::encodeName(chosen).toStdString();
  return true;
}

bool QtUi::SaveMarksDialog(const std::string& initialPath, std::string* path, int32_t* filter) {
  QString start = initialPath.empty() ? QString() : QFile::decodeName(initialPath.c_str());
  QString selected = MarksFilterText(kMarksFilterJson);
  QString chosen = QFileDialog::getSaveFileName(window_, QString::fromUtf8(Localized(kExportMarksCaption)),
                                                start, MarksDialogFilters(), &selected);
  if (chosen.isEmpty()) return false;
  *filter = kMarksFilterJson;
  for (int32_t i = 0; i < kMarksFilterCount; ++i) {
    if (selected == MarksFilterText(i)) *filter = i;
  }
  *path = QFile::encodeName(chosen).toStdString();
  return true;
}

bool QtUi::ShellOpen(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

bool QtUi::LeftButtonState() {
  // Presses and releases as Qt delivered them to the main loop so far.
  bool result = leftDown_ || leftPressedSinceQuery_;
  leftPressedSinceQuery_ = false;
  return result;
}

void QtUi::EnableMainWindow(bool enabled) { window_->setEnabled(enabled); }

void QtUi::OnMouse(uint32_t messageId, uint32_t keyState, int x, int y) {
  if (x < 0 || y < 0 || x >= kClientWidth || y >= kClientHeight) return;
  Message message{messageId, keyState, MakeMouseParam(x, y)};
  if (messageId == kMsgLButtonDblClk) {
    queue_->PostDoubleClick(message, kMsgLButtonDown);
  } else if (messageId == kMsgRButtonDblClk) {
    queue_->PostDoubleClick(message, kMsgRButtonDown);
  } else {
    queue_->Post(message);
  }
}

namespace {

// Qt's keys as the system's key codes; 0 for a key it does not take.
uint32_t KeyCodeOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_F1: return kKeyF1;
    case Qt::Key_Plus: case Qt::Key_Equal: return kKeyPlus;
    case Qt::Key_Minus: case Qt::Key_Underscore: return kKeyMinus;
    case Qt::Key_BracketLeft: return kKeyBracketOpen;
    case Qt::Key_BracketRight: return kKeyBracketClose;
    default: break;
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint32_t>(qtKey);
  return 0;
}

}  // namespace

bool QtUi::OnKey(int qtKey, bool shift, bool control) {
  uint32_t code = KeyCodeOf(qtKey);
  if (code == 0) return false;
  uint32_t mods = (shift ? uint32_t{kKeyModShift} : 0u) | (control ? uint32_t{kKeyModCtrl} : 0u);
  queue_->Post(Message{kMsgKeyDown, code, mods});
  return true;
}

void QtUi::OnWheel(int notches, uint32_t keyState, int x, int y) {
  if (x < 0 || y < 0 || x >= kClientWidth || y >= kClientHeight) return;
  queue_->Post(Message{kMsgMouseWheel, MakeWheelParam(notches, keyState), MakeMouseParam(x, y)});
}

void QtUi::OnDrop(const std::string& path) {
  dropped_.push_back(path);
  queue_->Post(Message{kMsgDropFiles, 0, 0});
}

void QtUi::OnLeftButton(bool down) {
  leftDown_ = down;
  if (down) leftPressedSinceQuery_ = true;
}

void QtUi::OnCloseRequest() { queue_->Post(Message{kMsgClose, 0, 0}); }

}  // namespace spl
