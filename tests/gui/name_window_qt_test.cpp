// The output-name window on Qt under the offscreen platform: the dialog and its controls at
// their places, typing reaching the system's procedure, refused characters, the panel
// showing the system's drawing, and OK ending the window's loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/name_window.h"
#include "platform/headless/headless.h"
#include "tests/gui/qt_test_app.h"
#include "platform/qt/name_window_qt.h"

namespace spl {
namespace {

constexpr uint32_t kSeparatorEdit = 1000;
constexpr uint32_t kDigitsEdit = 1001;
constexpr uint32_t kFirstNumberEdit = 1002;
constexpr uint32_t kSuffixEdit = 1003;
constexpr uint32_t kOkButton = 1004;

using test::EnsureQtApplication;

QDialog* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("SetFileName") && w->isVisible())
      return qobject_cast<QDialog*>(w);
  }
  return nullptr;
}

QLineEdit* Edit(QDialog* dialog, uint32_t id) {
  return dialog->findChild<QLineEdit*>(QString::number(id));
}

QPushButton* Button(QDialog* dialog, uint32_t id) {
  return dialog->findChild<QPushButton*>(QString::number(id));
}

// Key presses as the keyboard delivers them to the widget.
void Press(QWidget* widget, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) Press(widget, 0, QString(ch));
}

// The user interface of the test: the headless one, with the owner's enabled state mirrored
// on a real main window when there is one.
class OwnerUi : public HeadlessUi {
 public:
  QWidget* owner = nullptr;
  void EnableMainWindow(bool enabled) override {
    HeadlessUi::EnableMainWindow(enabled);
    if (owner) owner->setEnabled(enabled);
  }
};

class QtNameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    InitApp(&app);
    hp.platform.ui = &ui;
  }

  // Opens the window and runs the user's part inside its loop; OK is clicked afterwards if
  // the window is still open, and a stuck window is closed by a guard.
  void Open(std::function<void(QDialog*)> user, QWidget* owner = nullptr) {
    ui.owner = owner;
    host = MakeQtNameWindow(owner);
    hp.platform.nameWindow = host.get();
    bool* guardFired = &guardFired_;
    QTimer::singleShot(0, [user] {
      QDialog* dialog = OpenDialog();
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return;
      user(dialog);
      if (QDialog* still = OpenDialog()) Button(still, kOkButton)->click();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [guardFired] {
      *guardFired = true;
      if (QDialog* dialog = OpenDialog()) Button(dialog, kOkButton)->click();
    });
    guard.start(20000);
    RunNameWindow(&app, hp.platform);
    EXPECT_FALSE(guardFired_) << "the window's loop did not end by itself";
  }

  HeadlessPlatform hp;
  OwnerUi ui;
  App app;
  std::unique_ptr<NameWindowHost> host;
  bool guardFired_ = false;
};

TEST_F(QtNameWindowTest, DialogHasTheControlsAtTheirPlaces) {
  bool mainDisabled = false;
  Open([&](QDialog* dialog) {
    mainDisabled = !ui.mainWindowEnabled;
    EXPECT_EQ(dialog->windowTitle().toStdString(), "出力ファイル名の設定");
    Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(dialog->size(), QSize(444, 251));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "not resizable";

    struct Expected {
      uint32_t id;
      QRect place;
      const char* text;
      bool digitsOnly;
    };
    const Expected kExpected[] = {
        {kSeparatorEdit, QRect(270, 28, 30, 21), "_", false},
        {kDigitsEdit, QRect(254, 53, 16, 21), "2", true},
        {kFirstNumberEdit, QRect(314, 53, 39, 21), "1", true},
        {kSuffixEdit, QRect(285, 153, 128, 21), "_cutted", false},
    };
    for (const Expected& e : kExpected) {
      SCOPED_TRACE(e.id);
      QLineEdit* edit = Edit(dialog, e.id);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->geometry(), e.place);
      EXPECT_EQ(edit->text().toStdString(), e.text);
      EXPECT_EQ(edit->validator() != nullptr, e.digitsOnly);
      EXPECT_EQ(static_cast<bool>(edit->alignment() & Qt::AlignRight), e.digitsOnly);
      EXPECT_EQ(edit->font().pixelSize(), 15);
      EXPECT_TRUE(edit->font().fixedPitch());
    }
    QPushButton* ok = Button(dialog, kOkButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(173, 224, 100, 21));
    EXPECT_EQ(ok->text().toStdString(), "OK");

    // Tab goes through the controls in their order, and the focus starts on the separator.
    EXPECT_EQ(dialog->focusWidget(), Edit(dialog, kSeparatorEdit));
    QWidget* w = Edit(dialog, kSeparatorEdit);
    for (uint32_t next : {kDigitsEdit, kFirstNumberEdit, kSuffixEdit, kOkButton}) {
      do {
        w = w->nextInFocusChain();
      } while (w->focusPolicy() == Qt::NoFocus);
      EXPECT_EQ(w->objectName(), QString::number(next));
    }
  });
  EXPECT_TRUE(mainDisabled);
  EXPECT_TRUE(ui.mainWindowEnabled);
  EXPECT_EQ(OpenDialog(), nullptr);
}

TEST_F(QtNameWindowTest, TypingIsStoredAtOnce) {
  std::string suffixAfterTyping;
  int32_t digitsAfterBackspace = -1;
  Open([&](QDialog* dialog) {
    TypeText(Edit(dialog, kSuffixEdit), QStringLiteral("x"));
    suffixAfterTyping = app.settings.outputSuffix;
    QLineEdit* digits = Edit(dialog, kDigitsEdit);
    digits->end(false);
    Press(digits, Qt::Key_Backspace);
    digitsAfterBackspace = app.settings.numberDigits;
    TypeText(digits, QStringLiteral("a3"));  // the letter never reaches the edit
    QLineEdit* first = Edit(dialog, kFirstNumberEdit);
    first->end(false);
    TypeText(first, QStringLiteral("5"));
    // "ア" is two bytes in Shift-JIS: the separator holds "_" and it.
    QLineEdit* separator = Edit(dialog, kSeparatorEdit);
    separator->end(false);
    TypeText(separator, QStringLiteral("ア"));
  });
  EXPECT_EQ(suffixAfterTyping, "_cuttedx");
  EXPECT_EQ(digitsAfterBackspace, 0);
  EXPECT_EQ(app.settings.numberDigits, 3);
  EXPECT_EQ(app.settings.firstNumber, 15u);
  EXPECT_STREQ(app.settings.numberSeparator, "_\x83\x41");
  EXPECT_EQ(ui.beeps, 0);
}

TEST_F(QtNameWindowTest, ForbiddenCharactersAreRefusedAndRestored) {
  struct Case {
    const char* name;
    uint32_t id;
    QString typed;
    const char* restored;
  };
  const Case kCases[] = {
      {"question_in_suffix", kSuffixEdit, QStringLiteral("?"), "_cutted"},
      {"colon_in_separator", kSeparatorEdit, QStringLiteral(":"), "_"},
      {"second_byte_5c", kSeparatorEdit, QStringLiteral("表"), "_"},
      {"not_in_cp932", kSuffixEdit, QString::fromUtf8("\xF0\x9F\x98\x80"), "_cutted"},  // an emoji
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int beepsBefore = ui.beeps;
    std::string shown;
    Open([&](QDialog* dialog) {
      QLineEdit* edit = Edit(dialog, c.id);
      edit->end(false);
      edit->insert(c.typed);
      shown = edit->text().toStdString();
    });
    EXPECT_EQ(ui.beeps, beepsBefore + 1);
    EXPECT_EQ(shown, c.restored);
    EXPECT_STREQ(app.settings.numberSeparator, "_");
    EXPECT_STREQ(app.settings.outputSuffix, "_cutted");
  }
}

TEST_F(QtNameWindowTest, PanelShowsTheSystemsDrawing) {
  Open([&](QDialog* dialog) {
    QImage shot = dialog->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(444, 251));
    // A frame edge, the face inside the frame, and the cells of both samples.
    EXPECT_EQ(shot.pixel(300, 14) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(300, 13) & 0xFFFFFF, 0u);
    const Surface& panel = host->PanelSurface();
    EXPECT_EQ(shot.pixel(300, 40) & 0xFFFFFF, host->ButtonFaceColor());
    for (int y = 80; y < 96; ++y)
      for (int x = 30; x < 350; ++x) ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, PixelAt(panel, x, y)) << x << "," << y;
    for (int y = 180; y < 196; ++y)
      for (int x = 30; x < 270; ++x) ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, PixelAt(panel, x, y)) << x << "," << y;
  });
}

TEST_F(QtNameWindowTest, OnlyOkAndTheCloseRequestEndTheLoop) {
  bool openAfterKeys = false;
  Open([&](QDialog* dialog) {
    Press(Edit(dialog, kSuffixEdit), Qt::Key_Escape);
    Press(Edit(dialog, kSuffixEdit), Qt::Key_Return);
    openAfterKeys = OpenDialog() != nullptr;
    Button(dialog, kOkButton)->click();
  });
  EXPECT_TRUE(openAfterKeys) << "Escape and Enter in an edit do not close";
  EXPECT_TRUE(ui.mainWindowEnabled);

  Open([&](QDialog* dialog) { dialog->close(); });
  EXPECT_EQ(OpenDialog(), nullptr);
  EXPECT_TRUE(ui.mainWindowEnabled);
}

// The system disables its main window while the dialog is open; the dialog stays usable.
TEST_F(QtNameWindowTest, DisabledOwnerLeavesTheDialogUsable) {
  QMainWindow owner;
  owner.resize(200, 100);
  owner.show();
  bool ownerEnabled = true;
  bool dialogEnabled = false;
  bool transient = false;
  Open(
      [&](QDialog* dialog) {
        ownerEnabled = owner.isEnabled();
        dialogEnabled = dialog->isEnabled() && Edit(dialog, kSuffixEdit)->isEnabled();
        transient = dialog->windowHandle() &&
                    dialog->windowHandle()->transientParent() == owner.windowHandle();
        QLineEdit* suffix = Edit(dialog, kSuffixEdit);
        suffix->end(false);
        TypeText(suffix, QStringLiteral("2"));
      },
      &owner);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(dialogEnabled);
  EXPECT_TRUE(transient);
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_STREQ(app.settings.outputSuffix, "_cutted2");
}

// A stored text the edit cannot show as it is (a lead byte without its second byte) reads
// back as "?": refused once, and the window opens without the restore looping.
TEST_F(QtNameWindowTest, TextThatDoesNotRoundTripIsRefusedOnce) {
  std::memcpy(app.settings.numberSeparator, "\x81", 2);
  std::string shown;
  Open([&](QDialog* dialog) { shown = Edit(dialog, kSeparatorEdit)->text().toStdString(); });
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_EQ(shown, "?");
  EXPECT_STREQ(app.settings.numberSeparator, "\x81");
}

}  // namespace
}  // namespace spl
