// The output-name window on Qt: a QDialog with line edits and a push button at pixel places
// over a panel widget that shows the system's surface; edits, the button, close requests and
// repaints go to the system's window procedure as messages.
#include "platform/qt/name_window_qt.h"

#include <QCloseEvent>
#include <QColor>
#include <QDialog>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/qt/qt_backend.h"

namespace spl {

namespace {

// DialogFont: 15 pixels high, fixed pitch, with Japanese glyphs; the first face found wins.
const char* const kDialogFaces[] = {"Noto Sans Mono CJK JP", "Noto Sans Mono CJK SC",
                                    "VL Gothic", "IPAGothic", "Monospace"};
constexpr int kDialogFontPixels = 15;

QFont DialogFont() {
  QFont font;
  QStringList families;
  for (const char* face : kDialogFaces) families << QString::fromLatin1(face);
  font.setFamilies(families);
  font.setPixelSize(kDialogFontPixels);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setWeight(QFont::Normal);
  return font;
}

uint32_t ToRgb(const QColor& color) {
  return Rgb(static_cast<uint32_t>(color.red()), static_cast<uint32_t>(color.green()),
             static_cast<uint32_t>(color.blue()));
}

class QtNameWindow;

// The client area under the controls: each repaint lets the system draw its panel (WM_PAINT),
// then shows the surface pixel for pixel.
class NamePanel : public QWidget {
 public:
  NamePanel(QtNameWindow* host, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QtNameWindow* host_;
};

// A caption-only dialog: Escape is no cancel, Enter presses only a focused button, and the
// desktop's close request becomes WM_CLOSE for the system to decide on.
class NameDialog : public QDialog {
 public:
  explicit NameDialog(QtNameWindow* host) : host_(host) {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  QtNameWindow* host_;
};

class QtNameWindow : public NameWindowHost {
 public:
  explicit QtNameWindow(QWidget* mainWindow) : mainWindow_(mainWindow) {}
  ~QtNameWindow() override { DeleteDialog(); }
  QtNameWindow(const QtNameWindow&) = delete;
  QtNameWindow& operator=(const QtNameWindow&) = delete;

  void Create(const std::string& titleSjis, int outerWidth, int outerHeight,
              NameWindowProcedure procedure, void* context) override;
  void CreateControl(const NameControl& control) override;
  void SetControlText(uint32_t id, const std::string& sjis) override;
  std::string GetControlText(uint32_t id, size_t maxBytes) override;
  void SetFocus(uint32_t id) override;
  uint32_t ButtonFaceColor() override { return face_; }
  Surface& PanelSurface() override { return surface_; }
  void UpdatePanel() override;
  void Show() override;
  void RunModal() override;
  void Destroy() override;

  // Hands a message to the system's procedure while the window exists.
  void Send(const Message& message) {
    if (procedure_ && dialog_ && !destroyed_) procedure_(context_, message);
  }

 private:
  struct ControlEntry {
    uint32_t id = 0;
    QLineEdit* edit = nullptr;      // set for edits
    QPushButton* button = nullptr;  // set for buttons
  };

  ControlEntry* Find(uint32_t id) {
    for (ControlEntry& c : controls_) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }

  void DeleteDialog() {
    delete dialog_;
    dialog_ = nullptr;
    panel_ = nullptr;
    controls_.clear();
  }

  QWidget* mainWindow_;
  NameDialog* dialog_ = nullptr;
  NamePanel* panel_ = nullptr;
  std::vector<ControlEntry> controls_;  // in creation order
  Surface surface_;                     // the client area as the system draws it
  uint32_t face_ = Rgb(240, 240, 240);  // the dialog's background colour
  NameWindowProcedure procedure_ = nullptr;
  void* context_ = nullptr;
  QEventLoop* loop_ = nullptr;          // the running modal loop, if any
  bool destroyed_ = false;
};

NamePanel::NamePanel(QtNameWindow* host, QWidget* parent) : QWidget(parent), host_(host) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void NamePanel::paintEvent(QPaintEvent* event) {
  host_->Send(Message{kMsgPaint, 0, 0});
  const Surface& s = host_->PanelSurface();
  if (s.pixels.empty()) return;
  // Format_RGB32 ignores the top byte, so the 0x00RRGGBB pixels are used as they are.
  const QImage image(reinterpret_cast<const uchar*>(s.pixels.data()), s.width, s.height,
                     s.width * 4, QImage::Format_RGB32);
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(event->rect().topLeft(), image, event->rect());
}

void NameDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  host_->Send(Message{kMsgClose, 0, 0});
}

void QtNameWindow::Create(const std::string& titleSjis, int outerWidth, int outerHeight,
                          NameWindowProcedure procedure, void* context) {
  DeleteDialog();
  procedure_ = procedure;
  context_ = context;
  destroyed_ = false;

  dialog_ = new NameDialog(this);
  dialog_->setObjectName(QStringLiteral("SetFileName"));
  // A caption with its title and nothing else: no system menu, no close box, fixed size.
  dialog_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog_->setWindowTitle(SjisToQString(titleSjis));
  int clientWidth = outerWidth - kNameWindowFrameWidth;
  int clientHeight = outerHeight - kNameWindowFrameHeight;
  dialog_->setFixedSize(clientWidth, clientHeight);
  face_ = ToRgb(dialog_->palette().color(QPalette::Window));

  surface_ = Surface{};
  InitSurface(&surface_, clientWidth, clientHeight, face_);
  panel_ = new NamePanel(this, dialog_);
  panel_->setGeometry(0, 0, clientWidth, clientHeight);

  // Owned by the main window on the desktop, yet outside its widget tree, which the system
  // disables while this window is open.
  if (mainWindow_) {
    QWidget* owner = mainWindow_->window();
    dialog_->winId();
    if (owner->windowHandle() && dialog_->windowHandle())
      dialog_->windowHandle()->setTransientParent(owner->windowHandle());
  }
}

void QtNameWindow::CreateControl(const NameControl& control) {
  if (!dialog_) return;
  ControlEntry entry;
  entry.id = control.id;
  uint32_t id = control.id;
  QWidget* widget = nullptr;
  QString text = SjisToQString(control.textSjis ? control.textSjis : "");
  if (control.kind == kControlButton) {
    auto* button = new QPushButton(text, dialog_);
    // Enter in an edit presses no button; the dialog's key handling clicks a focused one.
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, dialog_, [this, id] {
      Send(Message{kMsgCommand, MakeCommandParam(id, kNotifyButtonClicked), 0});
    });
    entry.button = button;
    widget = button;
  } else {
    auto* edit = new QLineEdit(text, dialog_);
    if (control.numbersOnly) {
      edit->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    if (control.rightAligned) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the user's edits: texts the system sets raise EN_CHANGE in SetControlText.
    QObject::connect(edit, &QLineEdit::textEdited, dialog_, [this, id](const QString&) {
      Send(Message{kMsgCommand, MakeCommandParam(id, kNotifyEditChange), 0});
    });
    entry.edit = edit;
    widget = edit;
  }
  widget->setObjectName(QString::number(id));
  widget->setFont(DialogFont());
  widget->setGeometry(control.x, control.y, control.width, control.height);
  controls_.push_back(entry);
}

void QtNameWindow::SetControlText(uint32_t id, const std::string& sjis) {
  ControlEntry* c = Find(id);
  if (!c) return;
  if (c->button) {
    c->button->setText(SjisToQString(sjis));
    return;
  }
  c->edit->setText(SjisToQString(sjis));
  Send(Message{kMsgCommand, MakeCommandParam(id, kNotifyEditChange), 0});
}

std::string QtNameWindow::GetControlText(uint32_t id, size_t maxBytes) {
  ControlEntry* c = Find(id);
  if (!c) return std::string();
  std::string text = QStringToSjis(c->edit ? c->edit->text() : c->button->text());
  if (text.size() > maxBytes) text.resize(maxBytes);
  return text;
}

void QtNameWindow::SetFocus(uint32_t id) {
  ControlEntry* c = Find(id);
  if (!c) return;
  QWidget* widget = c->edit ? static_cast<QWidget*>(c->edit) : c->button;
  widget->setFocus(Qt::OtherFocusReason);
}

void QtNameWindow::UpdatePanel() {
  if (panel_) panel_->update();
}

void QtNameWindow::Show() {
  if (!dialog_) return;
  dialog_->show();
  dialog_->activateWindow();
}

void QtNameWindow::RunModal() {
  if (dialog_ && !destroyed_) {
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  // Out of every handler of the dialog now, so it can go.
  DeleteDialog();
}

void QtNameWindow::Destroy() {
  if (!dialog_ || destroyed_) return;
  Send(Message{kMsgDestroy, 0, 0});
  destroyed_ = true;
  dialog_->hide();
  if (loop_) loop_->quit();
}

}  // namespace

std::unique_ptr<NameWindowHost> MakeQtNameWindow(QWidget* mainWindow) {
  return std::make_unique<QtNameWindow>(mainWindow);
}

}  // namespace spl
