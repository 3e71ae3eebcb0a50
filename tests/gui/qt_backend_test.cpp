// The Qt backend under the offscreen platform: the menu bar built from the table, menu
// states by id, mouse and close events becoming our messages, the client showing the surface.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTranslator>
#include <QWheelEvent>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/app_state.h"
#include "app/language_menu.h"
#include "app/main_window.h"
#include "app/menu_table.h"
#include "app/settings_menu.h"
#include "detect/cut_list.h"
#include "output/output.h"
#include "platform/language.h"
#include "platform/qt/qt_backend.h"
#include "tests/gui/qt_test_app.h"
#include "tests/support/wav_builder.h"

// Leak checking of sanitizer builds: fontconfig keeps what Qt's font lookups made for the
// life of the process. Read by LeakSanitizer for the whole test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace spl {
namespace {

using test::EnsureQtApplication;

// toStdString encodes as UTF-8, so the result can be compared byte for byte with the Japanese
// literals in the expectations.
std::string Utf8(const QString& text) { return text.toStdString(); }

// The visible shape of a menu: item texts, "-" for a separator, "[...]" around a submenu's.
std::vector<std::string> Shape(const QMenu* menu) {
  // Built by recursion: a submenu's own shape is folded into its heading's line. The "|" follows
  // each inner entry, the last one too, so a submenu with a, a separator and b reads "サブ(&S)
  // [a|-|b|]". Visibility is not looked at, so hidden items are listed like the others.
  std::vector<std::string> lines;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      lines.push_back("-");
    } else if (action->menu()) {
      std::string line = Utf8(action->text()) + " [";
      for (const std::string& inner : Shape(action->menu())) line += inner + "|";
      lines.push_back(line + "]");
    } else {
      lines.push_back(Utf8(action->text()));
    }
  }
  return lines;
}

// Searches the whole object tree under root, submenus included, and returns the first item whose
// data equals the id, or null. Separators and submenu headings are passed over first, because an
// action without data reads as 0 and is not a command.
QAction* FindAction(QWidget* root, uint32_t commandId) {
  for (QAction* action : root->findChildren<QAction*>()) {
    if (!action->isSeparator() && !action->menu() && action->data().toUInt() == commandId)
      return action;
  }
  return nullptr;
}

// Gives each test a queue and a shown window of its own. Tests feed events to the client widget,
// or call the QtUi directly, and then read what reached the queue. The QApplication is shared by
// the whole program, so anything set on it or in another global, such as the current language,
// must be put back by the test that changes it.
class QtBackendTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made. The tests that do not use
  // this fixture make the same call themselves.
  static void SetUpTestSuite() { EnsureQtApplication(); }

  void SetUp() override {
    ui = std::make_unique<QtUi>(&queue);
    ui->SetTitle("Spotlift");
    ui->Show();
    // Lets the events caused by showing the window run now. Whatever messages they post are
    // dropped by the Drain that follows, so a test counts only the messages it caused itself.
    QApplication::processEvents();
    Drain();
  }

  // The QtUi was given a pointer to the queue, so it goes first, while the queue still exists.
  void TearDown() override { ui.reset(); }

  // Every message the queue holds now.
  std::vector<Message> Drain() {
    std::vector<Message> taken;
    // The loop ends because Peek takes out each message it hands over and returns false on an
    // empty queue, without waiting. A second Drain straight after the first therefore gives
    // nothing.
    Message message;
    while (queue.Peek(&message)) taken.push_back(message);
    return taken;
  }

  // What the display holds of the client area (the window's backing store), not a fresh
  // rendering of the widget.
  QImage Shown() {
    // Grabbing does not ask the widget to paint. That lets the drawing tests check that a change
    // on the surface is still not on the display before an update.
    return QGuiApplication::primaryScreen()->grabWindow(ui->ClientWidget()->winId()).toImage();
  }

  void SendMouse(QEvent::Type type, int x, int y, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The event goes straight to the client widget and is handled before sendEvent returns, so
    // Drain can follow at once without running the event loop. button is the one that changed and
    // buttons the state after the change: a left release passes LeftButton and NoButton.
    QWidget* client = ui->ClientWidget();
    QPointF local(x, y);
    QMouseEvent event(type, local, client->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(client, &event);
  }

  // Declared before ui because members are destroyed in reverse order, and the QtUi points at the
  // queue.
  QtQueue queue;
  std::unique_ptr<QtUi> ui;
};

TEST_F(QtBackendTest, MenuBarFollowsTheTableInJapanese) {
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  QMenuBar* bar = ui->MainWindow()->menuBar();
  std::vector<std::string> menus;
  for (QAction* action : bar->actions()) menus.push_back(Utf8(action->text()));
  EXPECT_EQ(menus, (std::vector<std::string>{"ファイル(&F)", "編集(&E)", "設定(&S)",
                                             "ヘルプ(&H)"}));
  // An ASSERT, not an EXPECT, as the lines below index the four menus and follow their pointers.
  ASSERT_EQ(bar->actions().size(), 4);
  EXPECT_EQ(Shape(bar->actions()[0]->menu()),
            (std::vector<std::string>{"開く(&O)", "-", "分割して出力(&D)", "連結して出力(&C)",
                                      "-", "マークを読み込む(&I)...", "マークを書き出す(&E)...",
                                      "自動検出に戻す(&A)", "-", "&1", "&2", "&3", "&4", "&5", "-", "終了(&Q)"}));
  // Each of these comparisons covers order as well as text, so an entry moved within the table
  // fails here.
  EXPECT_EQ(Shape(bar->actions()[1]->menu()),
            (std::vector<std::string>{"元に戻す(&U)", "やり直し(&R)"}));
  EXPECT_EQ(Shape(bar->actions()[2]->menu()),
            (std::vector<std::string>{
                "出力ファイル名(&F)",
                "ソース指定(&S) [手動カット(&M)|-|TV or ラジオ (&T)|ストリーミング(&S)|]",
                "音量取得サンプル数(&V) [多(&1)|中(&2)|少(&3)|]",
                "読み込み設定(&R) [メモリを節約（標準）(&S)|ディスクアクセスを高速化(&F)|]",
                "検出方法(&D) [標準(&N)|高精度(&P)|]",
                "出力形式(&O) [元の形式(&S)|WAV(&W)|]",
                "表示(&I) [編集を表示(&E)|区間一覧(&L)|]",
                "言語 / Language(&L) [日本語(&J)|English(&E)|]"}));
  EXPECT_EQ(Shape(bar->actions()[3]->menu()),
            (std::vector<std::string>{"マニュアル(&M)", "バージョン情報(&V)"}));
}

TEST_F(QtBackendTest, InitialStatesOfTheTable) {
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  struct Case {
    uint32_t id;
    bool enabled;
    bool checked;
  };
  // The columns are id, enabled and checked. The marks at start are on 1013, 1016, 1018 and 1022,
  // and the grayed items are 1006, 1007, 1009 and 1010. A change of the table's initial states has
  // to be made here too.
  const Case cases[] = {
      {1005, true, false},  {1006, false, false}, {1007, false, false}, {1008, true, false},
      {1009, false, false}, {1010, false, false}, {1011, true, false},  {1012, true, false},
      {1013, true, true},   {1014, true, false},  {1015, true, false},  {1016, true, true},
      {1017, true, false},  {1018, true, true},   {1019, true, false},  {1020, true, false},
      {1021, true, false},  {1022, true, true},   {1023, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QAction* action = FindAction(ui->MainWindow(), c.id);
    // The action is dereferenced next, so a missing id ends the test here, with the id named by
    // the trace.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->isEnabled(), c.enabled);
    EXPECT_EQ(action->isChecked(), c.checked);
  }
}

TEST_F(QtBackendTest, UnusualTableShapes) {
  // A heading without deeper entries is an item; items before any menu and depth-2 entries
  // without a heading above them are left out.
  const std::string file = test::Sjis("ファイル(&F)");
  // Table texts are Shift_JIS bytes. The entries keep only c_str() pointers, so both strings must
  // live as long as the array is in use.
  const std::string sub = test::Sjis("サブ(&S)");
  // The fields are depth, text, id and state. "orphan" comes before any depth-0 entry and is
  // dropped. サブ has id 0 and deeper entries after it, so it becomes a submenu with a, a separator
  // and b. "c" has an id, so it is a plain item and "stray" below it has no heading to go under.
  // "lone" has id 0 but nothing deeper follows, so it is an item. An empty text makes a separator.
  const MenuEntry entries[] = {
      {1, "orphan", 99, kMenuEnabled}, {0, file.c_str(), 0, kMenuEnabled},
      {1, "", 0, kMenuEnabled},        {1, sub.c_str(), 0, kMenuEnabled},
      {2, "a", 1, kMenuChecked},       {2, "", 0, kMenuEnabled},
      {2, "b", 2, kMenuGrayed},        {1, "c", 3, kMenuEnabled},
      {2, "stray", 4, kMenuEnabled},   {1, "lone", 0, kMenuEnabled},
  };
  ui->SetMenuBar(entries, std::size(entries));
  QMenuBar* bar = ui->MainWindow()->menuBar();
  ASSERT_EQ(bar->actions().size(), 1);
  EXPECT_EQ(Shape(bar->actions()[0]->menu()),
            (std::vector<std::string>{"-", "サブ(&S) [a|-|b|]", "c", "lone"}));
  // Entries left out get no action at all; they are not just hidden.
  EXPECT_EQ(FindAction(ui->MainWindow(), 99), nullptr);
  EXPECT_EQ(FindAction(ui->MainWindow(), 4), nullptr);
  EXPECT_TRUE(FindAction(ui->MainWindow(), 1)->isChecked());
  EXPECT_FALSE(FindAction(ui->MainWindow(), 2)->isEnabled());
}

TEST_F(QtBackendTest, MenuStatesSetById) {
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  ui->SetMenuState(1006, kMenuEnabled);
  // 1013 starts with a mark, so the plain enabled state has to take it away. A state replaces both
  // properties at once: kMenuChecked means marked and enabled, as 1012 shows below.
  ui->SetMenuState(1013, kMenuEnabled);
  ui->SetMenuState(1012, kMenuChecked);
  ui->SetMenuState(1005, kMenuGrayed);
  ui->SetMenuState(4242, kMenuGrayed);  // no such item: nothing happens
  EXPECT_TRUE(FindAction(ui->MainWindow(), 1006)->isEnabled());
  EXPECT_FALSE(FindAction(ui->MainWindow(), 1013)->isChecked());
  EXPECT_TRUE(FindAction(ui->MainWindow(), 1012)->isChecked());
  EXPECT_TRUE(FindAction(ui->MainWindow(), 1012)->isEnabled());
  EXPECT_FALSE(FindAction(ui->MainWindow(), 1005)->isEnabled());
  // Graying can be undone: the same item is enabled again by a later state.
  ui->SetMenuState(1005, kMenuEnabled);
  EXPECT_TRUE(FindAction(ui->MainWindow(), 1005)->isEnabled());
}

TEST_F(QtBackendTest, ChoosingAnItemPostsItsCommandAndLeavesTheMarks) {
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  // One marked and one unmarked item, so that toggling is tested in both directions: Qt would
  // clear the first mark and set the second.
  QAction* checked = FindAction(ui->MainWindow(), 1013);
  QAction* unchecked = FindAction(ui->MainWindow(), 1014);
  // The command is in the queue by the time trigger() returns; no events are processed before the
  // Drain.
  checked->trigger();
  unchecked->trigger();
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, kMsgCommand);
  EXPECT_EQ(messages[0].wParam, 1013u);
  EXPECT_EQ(messages[0].lParam, 0u);
  EXPECT_EQ(messages[1].wParam, 1014u);
  // The marks are the system's to set: Qt's own toggling is undone.
  EXPECT_TRUE(checked->isChecked());
  EXPECT_FALSE(unchecked->isChecked());
}

TEST_F(QtBackendTest, MouseEventsBecomeMessages) {
  struct Case {
    const char* name;
    QEvent::Type type;
    int x, y;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    uint32_t id;  // 0: nothing posted
    uint32_t keys;
  };
  // The client area is 1000 by 580, so (999, 579) is the last point that posts, while x = 1000, x
  // = -1 and y = 580 post nothing. The keys hold the buttons still down plus shift: a left release
  // gives 0, and a right release with shift gives kMkShift alone. Of the middle button only the
  // press is posted, and with no key bit of its own.
  const Case cases[] = {
      {"left-down", QEvent::MouseButtonPress, 10, 20, Qt::LeftButton, Qt::LeftButton,
       Qt::NoModifier, kMsgLButtonDown, kMkLButton},
      {"shift-left-down", QEvent::MouseButtonPress, 500, 450, Qt::LeftButton, Qt::LeftButton,
       Qt::ShiftModifier, kMsgLButtonDown, kMkLButton | kMkShift},
      {"left-up", QEvent::MouseButtonRelease, 0, 0, Qt::LeftButton, Qt::NoButton,
       Qt::NoModifier, kMsgLButtonUp, 0},
      {"right-down", QEvent::MouseButtonPress, 200, 100, Qt::RightButton, Qt::RightButton,
       Qt::NoModifier, kMsgRButtonDown, kMkRButton},
      {"shift-right-up", QEvent::MouseButtonRelease, 300, 10, Qt::RightButton, Qt::NoButton,
       Qt::ShiftModifier, kMsgRButtonUp, kMkShift},
      {"move-corner", QEvent::MouseMove, 999, 579, Qt::NoButton, Qt::NoButton, Qt::NoModifier,
       kMsgMouseMove, 0},
      {"drag", QEvent::MouseMove, 640, 5, Qt::NoButton, Qt::LeftButton | Qt::RightButton,
       Qt::NoModifier, kMsgMouseMove, kMkLButton | kMkRButton},
      {"move-right-of-area", QEvent::MouseMove, 1000, 10, Qt::NoButton, Qt::LeftButton,
       Qt::NoModifier, 0, 0},
      {"move-left-of-area", QEvent::MouseMove, -1, 10, Qt::NoButton, Qt::LeftButton,
       Qt::NoModifier, 0, 0},
      {"release-below-area", QEvent::MouseButtonRelease, 10, 580, Qt::LeftButton,
       Qt::NoButton, Qt::NoModifier, 0, 0},
      {"middle-down", QEvent::MouseButtonPress, 10, 430, Qt::MiddleButton, Qt::MiddleButton,
       Qt::NoModifier, kMsgMButtonDown, 0},
      {"middle-up", QEvent::MouseButtonRelease, 10, 430, Qt::MiddleButton, Qt::NoButton,
       Qt::NoModifier, 0, 0},
      {"middle-double", QEvent::MouseButtonDblClick, 10, 430, Qt::MiddleButton,
       Qt::MiddleButton, Qt::NoModifier, 0, 0},
  };
  // The cases share one window and run in order, so a press left unreleased by one case is still
  // in effect for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMouse(c.type, c.x, c.y, c.button, c.buttons, c.modifiers);
    std::vector<Message> messages = Drain();
    if (c.id == 0) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    // Exactly one message per event: a duplicate would be as wrong as a missing one.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, c.id);
    EXPECT_EQ(messages[0].wParam, c.keys);
    EXPECT_EQ(messages[0].lParam, MakeMouseParam(c.x, c.y));
  }
}

TEST_F(QtBackendTest, DoubleClickTakesThePlaceOfTheSecondPress) {
  // The order in which Qt delivers a double click: press, release, press, double click,
  // release.
  SendMouse(QEvent::MouseButtonPress, 30, 40, Qt::LeftButton, Qt::LeftButton);
  // The queue is read only after all five events. By then the second press must be gone, so four
  // messages remain and a handler never sees a plain press next to the double click.
  SendMouse(QEvent::MouseButtonRelease, 30, 40, Qt::LeftButton, Qt::NoButton);
  SendMouse(QEvent::MouseButtonPress, 30, 40, Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseButtonDblClick, 30, 40, Qt::LeftButton, Qt::LeftButton);
  SendMouse(QEvent::MouseButtonRelease, 30, 40, Qt::LeftButton, Qt::NoButton);
  std::vector<uint32_t> ids;
  for (const Message& m : Drain()) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{kMsgLButtonDown, kMsgLButtonUp, kMsgLButtonDblClk,
                                        kMsgLButtonUp}));
  // A double click without its press before it still arrives.
  SendMouse(QEvent::MouseButtonDblClick, 5, 6, Qt::LeftButton, Qt::LeftButton,
            Qt::ShiftModifier);
  // With no press waiting to be replaced, the double click is simply posted, with its own position
  // and keys.
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, kMsgLButtonDblClk);
  EXPECT_EQ(messages[0].wParam, kMkLButton | kMkShift);
  EXPECT_EQ(messages[0].lParam, MakeMouseParam(5, 6));
}

TEST_F(QtBackendTest, LeftButtonStateIsDownNowOrPressedSinceTheLastQuery) {
  EXPECT_FALSE(ui->LeftButtonState());
  SendMouse(QEvent::MouseButtonPress, 10, 330, Qt::LeftButton, Qt::LeftButton);
  // Asking while the button is held does not use the state up, but it does use up the press: after
  // the release the answer is false at once.
  EXPECT_TRUE(ui->LeftButtonState());
  EXPECT_TRUE(ui->LeftButtonState());  // still held
  SendMouse(QEvent::MouseButtonRelease, 10, 330, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(ui->LeftButtonState());
  // A quick click between two queries is seen once; a release outside the area counts.
  SendMouse(QEvent::MouseButtonPress, 10, 330, Qt::LeftButton, Qt::LeftButton);
  // y = 900 lies below the area, so this release posts no message, yet it must still clear the
  // held state. Without that the second query below would also be true.
  SendMouse(QEvent::MouseButtonRelease, 10, 900, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(ui->LeftButtonState());
  EXPECT_FALSE(ui->LeftButtonState());
}

TEST_F(QtBackendTest, CloseRequestBecomesTheCloseMessageAndTheWindowStays) {
  // close() returns false when the close event is refused. The window only reports the request;
  // whoever handles kMsgClose decides whether to end the program.
  EXPECT_FALSE(ui->MainWindow()->close());
  EXPECT_TRUE(ui->MainWindow()->isVisible());
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, kMsgClose);
}

TEST_F(QtBackendTest, KeysBecomeKeyMessages) {
  struct Case {
    const char* id;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    uint32_t key;   // 0: nothing posted
    uint32_t mods;
  };
  // Letters arrive as their capital character code with or without shift, and shift is told apart
  // by the modifier bits alone. "=" gives the same code as "+", so that key works without shift as
  // well. Tab posts nothing.
  const Case cases[] = {
      {"space", Qt::Key_Space, Qt::NoModifier, kKeySpace, 0},
      {"shift_left", Qt::Key_Left, Qt::ShiftModifier, kKeyLeft, kKeyModShift},
      {"ctrl_right", Qt::Key_Right, Qt::ControlModifier, kKeyRight, kKeyModCtrl},
      {"ctrl_shift_z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 'Z',
       kKeyModShift | kKeyModCtrl},
      {"m", Qt::Key_M, Qt::NoModifier, 'M', 0},
      {"bracket", Qt::Key_BracketLeft, Qt::NoModifier, kKeyBracketOpen, 0},
      {"plus_with_shift", Qt::Key_Plus, Qt::ShiftModifier, kKeyPlus, kKeyModShift},
      {"equal", Qt::Key_Equal, Qt::NoModifier, kKeyPlus, 0},
      {"f1", Qt::Key_F1, Qt::NoModifier, kKeyF1, 0},
      {"page_down", Qt::Key_PageDown, Qt::NoModifier, kKeyPageDown, 0},
      {"tab_is_qts", Qt::Key_Tab, Qt::NoModifier, 0, 0},
  };
  for (const Case& c : cases) {
    // Only presses are sent. As with the mouse, the message is queued before sendEvent returns.
    QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers);
    QApplication::sendEvent(ui->ClientWidget(), &event);
    std::vector<Message> messages = Drain();
    if (c.key == 0) {
      EXPECT_TRUE(messages.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(messages.size(), 1u) << c.id;
    EXPECT_EQ(messages[0].id, kMsgKeyDown) << c.id;
    EXPECT_EQ(messages[0].wParam, c.key) << c.id;
    EXPECT_EQ(messages[0].lParam, c.mods) << c.id;
  }
}

TEST_F(QtBackendTest, WheelNotchesBecomeWheelMessages) {
  QWidget* client = ui->ClientWidget();
  // Qt measures wheel turns in eighths of a degree, and a usual notch is 15 degrees, so 120 is one
  // notch. The position goes in local and global form; the message must carry the local one.
  auto turn = [&](int eighths, Qt::KeyboardModifiers modifiers) {
    QPointF at(300, 100);
    QWheelEvent event(at, client->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(client, &event);
  };
  turn(120, Qt::NoModifier);
  turn(-240, Qt::ControlModifier);
  turn(60, Qt::ShiftModifier);  // half a notch: nothing yet
  turn(60, Qt::ShiftModifier);  // the other half
  // Four turns make three messages: 120 gives 1, -240 gives -2 in a single message, and 60 + 60
  // gives 1. The first half notch has to be kept until the second arrives, or fine-grained wheels
  // would never scroll.
  std::vector<Message> messages = Drain();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].id, kMsgMouseWheel);
  EXPECT_EQ(messages[0].wParam, MakeWheelParam(1, 0));
  EXPECT_EQ(messages[0].lParam, MakeMouseParam(300, 100));
  EXPECT_EQ(messages[1].wParam, MakeWheelParam(-2, kMkControl));
  EXPECT_EQ(messages[2].wParam, MakeWheelParam(1, kMkShift));
}

TEST_F(QtBackendTest, MenuItemsShowTheirKeysAndTheRecentFiles) {
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  // The key text is put behind a tab in the item's text, which Qt shows in the shortcut column.
  // Setting it must replace what is already behind the tab, not add to it.
  ui->SetMenuKeyText(1005, "Ctrl+O");
  ui->SetMenuKeyText(1005, "Ctrl+O");  // set again: one key, not two
  // The "&" in the second name must come out doubled, since a single one would mark a mnemonic and
  // vanish from the display. The three empty labels stand for slots without a file, which are
  // hidden.
  const std::string labels[5] = {"/rec/a.wav", "/rec/b&c.wav", "", "", ""};
  // 1051 is the id of the first slot; the following slots count up from it, and 5 is the number of
  // labels.
  ui->SetRecentFiles(1051, labels, 5);
  QMenu* file = ui->MainWindow()->menuBar()->actions()[0]->menu();
  std::vector<std::string> visible;
  for (QAction* action : file->actions()) {
    // Shape would list the hidden slots too, so visible items are gathered here by hand.
    if (!action->isSeparator() && action->isVisible()) visible.push_back(Utf8(action->text()));
  }
  EXPECT_EQ(visible, (std::vector<std::string>{"開く(&O)\tCtrl+O", "分割して出力(&D)",
                                               "連結して出力(&C)", "マークを読み込む(&I)...",
                                               "マークを書き出す(&E)...", "自動検出に戻す(&A)",
                                               "&1 /rec/a.wav",
                                               "&2 /rec/b&&c.wav", "終了(&Q)"}));
  EXPECT_EQ(ui->MenuState(1005), kMenuEnabled);
  EXPECT_EQ(ui->MenuState(1006), kMenuGrayed);
  // An id that no item has reads as grayed, so a caller asking about it is told the command is not
  // available.
  EXPECT_EQ(ui->MenuState(9999), kMenuGrayed);
}

TEST(QtMessageBox, IsWideEnoughForItsTitle) {
  EnsureQtApplication();
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Version"), QStringLiteral("Spotlift 1.05 basic"),
                  QMessageBox::Ok);
  const int title = QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Version"));
  // Sixty wide letters over a one-letter text: here the title, not the content, has to decide the
  // width.
  QMessageBox wide(QMessageBox::NoIcon, QString::fromStdString(std::string(60, 'W')), QStringLiteral("x"),
                   QMessageBox::Ok);
  // Taken before the box is resized. The check against it below proves that the case is a real
  // one, where Qt's own width would cut the title.
  const int before = wide.sizeHint().width();
  SizeBoxToItsTitle(&box);
  SizeBoxToItsTitle(&wide);
  // The box must leave at least 140 pixels beside the title text. It is a lower bound, as the
  // content may need more.
  EXPECT_GE(box.sizeHint().width(), title + 140);
  const int wideTitle = QFontMetrics(QApplication::font()).horizontalAdvance(wide.windowTitle());
  EXPECT_LT(before, wideTitle) << "a long title is wider than the box would be";
  EXPECT_GE(wide.sizeHint().width(), wideTitle + 140);
}

TEST(QtHighDensity, SurfaceIsDoubledFromOneAndAHalfAndClicksLandWhereTheyDid) {
  struct Case {
    const char* id;
    double ratio;
    double scale;  // logical pixels per surface pixel
  };
  // At 1.5 a surface pixel covers 2 / 1.5 = 1.333 logical pixels, and 1.333 * 1.5 = 2 device
  // pixels. At 3.0 it covers 0.667 logical pixels, again 2 on the device. Below 1.5 the scale
  // stays 1, and 1.49 pins the border.
  const Case cases[] = {
      {"plain", 1.0, 1.0}, {"125", 1.25, 1.0}, {"just_under", 1.49, 1.0},
      {"150", 1.5, 2.0 / 1.5}, {"200", 2.0, 1.0}, {"300", 3.0, 2.0 / 3.0},
  };
  for (const Case& c : cases) {
    const double scale = ClientScaleFor(c.ratio);
    EXPECT_DOUBLE_EQ(scale, c.scale) << c.id;
    // Device pixels per surface pixel: 1 below 1.5, else exactly 2 (never a blurring fraction).
    EXPECT_DOUBLE_EQ(scale * c.ratio, c.ratio >= 1.5 ? 2.0 : c.ratio) << c.id;
    // The pointer anywhere over surface pixel (x, y) gives that pixel, the edges included.
    for (int x : {0, 1, 199, 200, 419, 999}) {
      // The left edge is the delicate one: x * scale divided by scale may land a hair under x in
      // floating point, and cutting that off must not give x - 1.
      EXPECT_EQ(SurfaceCoordinate(x * scale, scale), x) << c.id << " " << x;
      // The far end of the same pixel: with scale 4/3 and x = 199 the pointer is at about 266.665,
      // which must still give 199 and not 200.
      EXPECT_EQ(SurfaceCoordinate((x + 0.999) * scale, scale), x) << c.id << " " << x;
    }
  }
}

// The language menu's switch on the real menu bar: rebuilt in English with the keys beside
// the items, the recent files and every state as they were.
TEST_F(QtBackendTest, MenuBarRebuiltInEnglishKeepsStatesKeysAndRecentFiles) {
  App app;
  InitApp(&app);
  // Set after InitApp, so that the list is the one RebuildMenuBar finds in the settings.
  app.settings.recentFiles = {"/rec/night.wav"};
  ui->SetMenuBar(MenuBarEntriesIn(kLanguageJapanese), kMenuBarEntryCount);
  // These states are set on the Japanese bar, and the checks at the end look for them on the
  // English one.
  ui->SetMenuState(kCmdUndo, kMenuEnabled);
  ui->SetMenuState(kCmdModeTvRadio, kMenuEnabled);
  ui->SetMenuState(kCmdModeStreaming, kMenuChecked);
  // RebuildMenuBar is given no language, so the current one must be switched before the call. It
  // is switched back before the first ASSERT, because an early return would otherwise leave
  // English to the tests that follow.
  SetCurrentLanguage(kLanguageEnglish);
  RebuildMenuBar(&app, ui.get());
  SetCurrentLanguage(kLanguageJapanese);
  QMenuBar* bar = ui->MainWindow()->menuBar();
  ASSERT_EQ(bar->actions().size(), 4);
  std::vector<std::string> menus;
  for (QAction* action : bar->actions()) menus.push_back(Utf8(action->text()));
  EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&Settings", "&Help"}));
  // This test sets no key texts or recent files on the bar itself; the rebuild has to add both.
  // The slots "&2 " to "&5 " show up because Shape also lists hidden items.
  EXPECT_EQ(Shape(bar->actions()[0]->menu()),
            (std::vector<std::string>{"&Open...\tCtrl+O", "-", "Write &split files\tCtrl+Shift+S",
                                      "Write &joined file\tCtrl+S", "-", "&Import marks...",
                                      "&Export marks...", "Back to &automatic detection", "-",
                                      "&1 /rec/night.wav", "&2 ", "&3 ", "&4 ", "&5 ", "-",
                                      "&Quit\tCtrl+Q"}));
  EXPECT_EQ(Shape(bar->actions()[1]->menu()),
            (std::vector<std::string>{"&Undo\tCtrl+Z", "&Redo\tCtrl+Y"}));
  // The items of the language menu keep each language's own name in both tables, so a reader of
  // either can find the way back.
  EXPECT_EQ(Shape(bar->actions()[2]->menu()),
            (std::vector<std::string>{
                "Output &file names...",
                "&Source [&Manual cutting|-|&TV or radio|&Streaming|]",
                "&Volume samples [&1 Many|&2 Medium|&3 Few|]",
                "&Reading [&Save memory (standard)|&Faster disk access|]",
                "&Detection [Sta&ndard|&Precise|]",
                "&Output format [&Same as the source|&WAV|]",
                "Vie&w [Show &edits|Stretch &list\tL|]",
                "&Language / 言語 [日本語(&J)|&English|]"}));
  EXPECT_EQ(Shape(bar->actions()[3]->menu()),
            (std::vector<std::string>{"&Manual\tF1", "&Version"}));
  QWidget* window = ui->MainWindow();
  // Looked up on the window after the rebuild, by id, since texts differ between the two
  // languages.
  EXPECT_TRUE(FindAction(window, kCmdUndo)->isEnabled());
  EXPECT_FALSE(FindAction(window, kCmdRedo)->isEnabled());
  EXPECT_FALSE(FindAction(window, kCmdSplitOutput)->isEnabled());
  EXPECT_TRUE(FindAction(window, kCmdModeStreaming)->isChecked());
  EXPECT_FALSE(FindAction(window, kCmdModeTvRadio)->isChecked());
  // One recent file, so the first slot shows and the second does not.
  EXPECT_TRUE(FindAction(window, kCmdRecentFirst)->isVisible());
  EXPECT_FALSE(FindAction(window, kCmdRecentFirst + 1)->isVisible());
}

// Qt's own texts (dialog buttons) follow the window's language.
TEST_F(QtBackendTest, QtsOwnTextsFollowTheLanguage) {
  // With the C locale as default, a Japanese text can only come from the language chosen in the
  // program, not from the machine's settings.
  QLocale::setDefault(QLocale::c());
  struct Case {
    int32_t language;
    const char* cancel;
  };
  // Japanese comes twice, to show that its texts return after English has taken them away.
  const Case cases[] = {{kLanguageJapanese, "キャンセル"}, {kLanguageEnglish, "Cancel"},
                        {kLanguageJapanese, "キャンセル"}};
  for (const Case& c : cases) {
    SetCurrentLanguage(c.language);
    // SetCurrentLanguage alone is not enough for Qt's texts; the window has to be told before they
    // are looked up.
    ui->LanguageChanged();
    // translate gives back the source text when no installed translator knows it, so "Cancel" is
    // also what a missing translation looks like.
    EXPECT_EQ(Utf8(QCoreApplication::translate("QPlatformTheme", "Cancel")), c.cancel)
        << c.language;
  }
  // The language is global, so it goes back to Japanese for the following tests. The loop uses
  // EXPECT, so this line is reached even after a failure.
  SetCurrentLanguage(kLanguageJapanese);
}

TEST(QtTranslations, QtsOwnTextsAreJapaneseWhateverTheLocale) {
  EnsureQtApplication();
  QLocale::setDefault(QLocale::c());
  QTranslator translator;
  // The text below is looked up through the application, not through this object, so loading must
  // also install the translator.
  ASSERT_TRUE(LoadJapaneseQtTranslations(&translator)) << "qt6-translations-l10n is installed by scripts/setup";
  EXPECT_EQ(Utf8(QCoreApplication::translate("QPlatformTheme", "Cancel")), "キャンセル");
  // The application outlives this test, while the translator is local, so it is taken out before
  // it goes.
  QCoreApplication::removeTranslator(&translator);
}

TEST_F(QtBackendTest, FixedWindowWithoutMaximiseBox) {
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  // Adding the menu bar changes the window's layout; the sizes are read once that has been carried
  // out.
  QApplication::processEvents();
  EXPECT_EQ(ui->ClientWidget()->size(), QSize(1000, 580));
  QMainWindow* window = ui->MainWindow();
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->width(), 1000);
  // The menu bar's height comes on top of the client's 580, so the surface loses no rows to it.
  EXPECT_EQ(window->height(), 580 + window->menuBar()->height());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(Utf8(window->windowTitle()), "Spotlift");
  EXPECT_EQ(window->x(), 8);
}

TEST_F(QtBackendTest, ClientShowsTheSurfacePixels) {
  ui->SetMenuBar(MenuBarEntries(), kMenuBarEntryCount);
  QApplication::processEvents();
  // A reference to the window's own surface: drawing on it changes what the next update shows.
  Surface& surface = ui->WindowSurface();
  ASSERT_EQ(surface.width, 1000);
  ASSERT_EQ(surface.height, 580);
  // Right and bottom are exclusive: x runs from 100 to 199 and y from 50 to 59, hence the probe at
  // (199, 59).
  FillRect(&surface, 100, 50, 200, 60, Rgb(0, 192, 0));
  SelectPen(&surface, Pen{Rgb(255, 0, 0), 1});
  MoveTo(&surface, 200, 0);
  // The end point is not drawn, so (200, 320) keeps the background colour.
  LineTo(&surface, 200, 320);
  // A single pixel in the last corner, which would be lost if the shown area were short by one row
  // or column.
  FillRect(&surface, 999, 579, 1000, 580, Rgb(255, 255, 0));
  ui->UpdateWindow();
  QImage shown = Shown();
  ASSERT_EQ(shown.size(), QSize(1000, 580));
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  const Probe probes[] = {{100, 50, Rgb(0, 192, 0)},   {199, 59, Rgb(0, 192, 0)},
                          {200, 10, Rgb(255, 0, 0)},   {200, 320, Rgb(48, 48, 48)},
                          {0, 0, Rgb(48, 48, 48)},     {999, 579, Rgb(255, 255, 0)},
                          {500, 450, Rgb(48, 48, 48)}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    // pixel() gives alpha in the top byte, while Rgb has none, so it is masked off here and
    // checked separately below.
    EXPECT_EQ(shown.pixel(p.x, p.y) & 0xFFFFFFu, p.rgb);
    EXPECT_EQ(qAlpha(shown.pixel(p.x, p.y)), 255);
  }
  // A later drawing shows after the next update.
  FillRect(&surface, 0, 0, 10, 10, Rgb(1, 2, 3));
  // The surface has changed but the display still has the background: drawing alone does not reach
  // the window.
  EXPECT_EQ(Shown().pixel(5, 5) & 0xFFFFFFu, Rgb(48, 48, 48));
  ui->UpdateWindow();
  EXPECT_EQ(Shown().pixel(5, 5) & 0xFFFFFFu, Rgb(1, 2, 3));
}

TEST_F(QtBackendTest, DrawingShowsOnceTheQueueWaits) {
  // Handlers draw without UpdateWindow, as drawing on a window shows at once on the desktop;
  // waiting for the next message shows it.
  FillRect(&ui->WindowSurface(), 300, 200, 310, 210, Rgb(255, 255, 0));
  EXPECT_EQ(Shown().pixel(305, 205) & 0xFFFFFFu, Rgb(48, 48, 48));
  // The timer can only fire inside the event loop, so the queue is still empty when Get is called
  // and Get really has to wait. A message posted directly might be returned without any wait.
  QTimer::singleShot(0, [this]() { queue.Post(Message{kMsgCommand, 1, 0}); });
  Message message;
  ASSERT_TRUE(queue.Get(&message));
  // Carries out a repaint that may still be pending when Get returns.
  QApplication::processEvents();
  EXPECT_EQ(Shown().pixel(305, 205) & 0xFFFFFFu, Rgb(255, 255, 0));
  // One column left of the rectangle is unchanged, so the drawing landed where it was made.
  EXPECT_EQ(Shown().pixel(299, 205) & 0xFFFFFFu, Rgb(48, 48, 48));
}

TEST(QtQueueTest, GetWaitsInTheEventLoopAndQuitEndsIt) {
  EnsureQtApplication();
  QtQueue queue;
  Message message;
  // On an empty queue Peek returns false at once, where Get would wait.
  EXPECT_FALSE(queue.Peek(&message));
  // Get waits until an event handler queues a message.
  QTimer::singleShot(0, [&queue]() { queue.Post(Message{kMsgCommand, 1005, 0}); });
  ASSERT_TRUE(queue.Get(&message));
  EXPECT_EQ(message.id, kMsgCommand);
  EXPECT_EQ(message.wParam, 1005u);
  // Two messages are queued, to show that they come out in posting order and to leave one behind
  // for the quit below.
  queue.Post(Message{kMsgPaint, 0, 0});
  queue.Post(Message{kMsgClose, 0, 0});
  ASSERT_TRUE(queue.Get(&message));
  EXPECT_EQ(message.id, kMsgPaint);
  queue.PostQuit();
  // kMsgClose is still in the queue, yet Get returns false: a quit goes ahead of the messages
  // waiting. A message loop therefore ends without handling them.
  EXPECT_FALSE(queue.Get(&message));
}

TEST(QtQueueTest, TimersAndWorkerPostsArriveThroughGet) {
  EnsureQtApplication();
  QtQueue queue;
  Message message;
  // The timer due first comes first, each as a timer message with its id.
  queue.SetTimer(2, 100);
  // Set second but due first. Timer 1 also does not come again during the 100 ms until timer 2, so
  // a timer fires once for each SetTimer.
  queue.SetTimer(1, 0);
  ASSERT_TRUE(queue.Get(&message));
  EXPECT_EQ(message.id, kMsgTimer);
  EXPECT_EQ(message.wParam, 1u);
  ASSERT_TRUE(queue.Get(&message));
  EXPECT_EQ(message.wParam, 2u);
  // A killed timer never arrives: the message posted after it is the next one.
  queue.SetTimer(3, 0);
  // Timer 3 was due at once. The 20 ms before the next post give it time to arrive if killing it
  // had not worked.
  queue.KillTimer(3);
  QTimer::singleShot(20, [&queue]() { queue.Post(Message{kMsgPaint, 0, 0}); });
  ASSERT_TRUE(queue.Get(&message));
  EXPECT_EQ(message.id, kMsgPaint);
  // A worker thread's post wakes Get on the window's thread.
  std::thread worker([&queue]() { queue.PostFromWorker(Message{0x8002, 7, 0}, true); });
  ASSERT_TRUE(queue.Get(&message));
  // The worker holds a reference to the queue, so it must be finished before the queue goes out of
  // scope.
  worker.join();
  EXPECT_EQ(message.id, 0x8002u);
  EXPECT_EQ(message.wParam, 7u);
}

TEST(QtTextTest, ShiftJisConversions) {
  // The full-width spaces, one of them at the end, must come through unchanged and untrimmed.
  EXPECT_EQ(Utf8(SjisToQString(test::Sjis("ソース　TV or ラジオ　"))), "ソース　TV or ラジオ　");
  EXPECT_EQ(Utf8(SjisToQString("")), "");
  EXPECT_EQ(Utf8(SjisToQString("ab\x81")), "ab?");  // a lead byte without its trail byte
  EXPECT_EQ(QStringToSjis(QString::fromUtf8("出力_cutted")), test::Sjis("出力_cutted"));
  // A character CP932 cannot hold reads as "?", as the desktop's conversion gives it.
  EXPECT_EQ(QStringToSjis(QString::fromUtf8("a☃b😀c")), "a?b?c");
}

TEST(QtCommandLineTest, RealProgramThenTheArgumentsAsGiven) {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink gives the length and writes no terminating zero, so the string below is built from n.
  ASSERT_GT(n, 0);
  std::string program(buffer, static_cast<size_t>(n));
  // The program's path is quoted only when it contains a space, so the expected text depends on
  // where the test is run from.
  if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
  char arg0[] = "whatever";
  char arg1[] = "/rec/my show.wav";
  char* argv[] = {arg0, arg1, nullptr};
  // argv[0] is replaced by the real path, so "whatever" appears nowhere. The argument is added
  // without quotes although it has a space.
  EXPECT_EQ(QtCommandLine(2, argv), program + " /rec/my show.wav");
  // argc decides how many arguments count: arg1 is still in the array but is left out, and no
  // space trails the program.
  EXPECT_EQ(QtCommandLine(1, argv), program);
}

}  // namespace
}  // namespace spl
