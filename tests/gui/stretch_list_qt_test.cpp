// The list of stretches on Qt under the offscreen platform: the rows, heads, tint and totals
// it was given, its clicks, double clicks, Enter and close posted on the queue with the
// content they concern, and the selection kept when the rows are replaced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/qt/stretch_list_qt.h"
#include "platform/stretch_list_host.h"
#include "tests/gui/qt_test_app.h"

namespace spl {
namespace {

// Finds the list among the application's top-level widgets by object name. Hidden and closed
// windows count as absent, so the tests use a null result to check that the list is off the
// screen.
QWidget* ListWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("StretchList") && w->isVisible()) return w;
  }
  return nullptr;
}

// Builds a three-column content with one row per start time. Odd rows read as cut and row 1 alone
// has the tint flag, so three starts give kept, cut, kept with the middle row tinted. The totals
// line is fixed text and is not computed from the rows.
StretchListContent Content(uint32_t id, const std::vector<std::string>& starts) {
  StretchListContent content;
  content.title = "区間一覧";
  content.heads = {"番号", "開始", "判定"};
  for (size_t r = 0; r < starts.size(); ++r) {
    content.lines.push_back({{std::to_string(r + 1), starts[r], r % 2 ? "カット" : "残す"}, r == 1});
  }
  content.totals = "残す 2 区間 0:04:20.00　カット 1 区間 0:00:40.00";
  content.contentId = id;
  return content;
}

// Empties the queue and returns its messages in order. The loop ends because Peek takes off each
// message it hands out, so a later call sees just what was posted since.
std::vector<Message> Taken(QtQueue* queue) {
  std::vector<Message> taken;
  Message message;
  while (queue->Peek(&message)) taken.push_back(message);
  return taken;
}

// The rectangle is in viewport coordinates, which is why the mouse events below go to
// table->viewport() and not to the table. The row needs an item in column 0.
QPoint CellCentre(QTableWidget* table, int row) {
  return table->visualItemRect(table->item(row, 0)).center();
}

TEST(StretchListQt, ShowsRowsAndPostsWhatTheUserDoes) {
  test::EnsureQtApplication();
  QtQueue queue;
  QMainWindow owner;
  owner.resize(300, 200);
  owner.show();
  std::unique_ptr<StretchListHost> host = MakeQtStretchList(&owner, &queue);
  // The id 7 given here is what the row messages must carry back in lParam.
  host->SetContent(Content(7, {"0:00:00.00", "0:00:10.00", "0:00:20.00"}));
  EXPECT_EQ(ListWindow(), nullptr) << "hidden until shown";
  host->Show();
  QWidget* window = ListWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("区間一覧"));
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("rows"));
  auto* totals = window->findChild<QLabel*>(QStringLiteral("totals"));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(totals, nullptr);
  ASSERT_EQ(table->rowCount(), 3);
  ASSERT_EQ(table->columnCount(), 3);
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QString::fromUtf8("判定"));
  EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("0:00:10.00"));
  EXPECT_EQ(table->item(1, 2)->text(), QString::fromUtf8("カット"));
  EXPECT_NE(table->item(1, 0)->background(), table->item(0, 0)->background()) << "tinted row";
  EXPECT_EQ(totals->text(), QString::fromUtf8("残す 2 区間 0:04:20.00　カット 1 区間 0:00:40.00"));
  // Filling and showing the list must post nothing. Otherwise the first case below could pass on a
  // leftover message.
  EXPECT_TRUE(Taken(&queue).empty());

  struct Case {
    const char* id;
    void (*act)(QTableWidget*, QWidget*);
    // One action may post several messages, as a double click begins with a plain click, so only
    // the last is compared.
    uint32_t message;  // the last message posted
    uint32_t row;
  };
  // The cases share one window and run in this order: the click leaves row 2 current, Up then
  // moves to row 1, and Enter reports row 1. Close comes last because it takes the window off the
  // screen.
  const Case cases[] = {
      {"click", [](QTableWidget* t, QWidget*) {
         QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, CellCentre(t, 2)); },
       kMsgStretchRowChosen, 2},
      {"up-then-enter", [](QTableWidget* t, QWidget*) {
         QTest::keyClick(t, Qt::Key_Up);
         QTest::keyClick(t, Qt::Key_Return); },
       kMsgStretchRowChosen, 1},
      {"double-click", [](QTableWidget* t, QWidget*) {
         // As the desktop delivers it: a click, then the second press as a double click.
         QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, CellCentre(t, 0));
         QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, CellCentre(t, 0));
         QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, CellCentre(t, 0)); },
       kMsgStretchRowFlipped, 0},
      {"close", [](QTableWidget*, QWidget* w) { w->close(); }, kMsgStretchListClosed, 0},
  };
  for (const Case& c : cases) {
    c.act(table, window);
    std::vector<Message> taken = Taken(&queue);
    ASSERT_FALSE(taken.empty()) << c.id;
    EXPECT_EQ(taken.back().id, c.message) << c.id;
    EXPECT_EQ(taken.back().wParam, c.row) << c.id;
    // Row messages name the content they were made for, so a receiver can tell a row of an older
    // list from a current one. The close message carries 0 in both parameters.
    EXPECT_EQ(taken.back().lParam, c.message == kMsgStretchListClosed ? 0u : 7u) << c.id;
  }
  EXPECT_EQ(ListWindow(), nullptr) << "closed";
}

TEST(StretchListQt, ReplacedRowsKeepTheSelection) {
  test::EnsureQtApplication();
  QtQueue queue;
  // A null owner is allowed: the list is then a window without a parent.
  std::unique_ptr<StretchListHost> host = MakeQtStretchList(nullptr, &queue);
  host->SetContent(Content(1, {"0:00:00.00", "0:00:10.00", "0:00:20.00"}));
  host->Show();
  QWidget* window = ListWindow();
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("rows"));
  table->setCurrentCell(2, 0);
  host->SetContent(Content(2, {"0:00:00.00", "0:00:05.00", "0:00:10.00", "0:00:20.00"}));
  EXPECT_EQ(table->rowCount(), 4);
  // The selection is kept by row index, not by what the row says. The new row 0:00:05.00 pushes
  // 0:00:20.00 down to row 3, while row 2 stays current and now shows 0:00:10.00.
  EXPECT_EQ(table->currentRow(), 2);
  EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("0:00:05.00"));
  host->SetContent(Content(3, {"0:00:00.00"}));
  EXPECT_EQ(table->currentRow(), 0) << "kept within the rows";
  // This is the keypad's Enter; the test above uses Key_Return, so both keys are covered.
  QTest::keyClick(table, Qt::Key_Enter);
  std::vector<Message> taken = Taken(&queue);
  // Exactly one message means that neither setCurrentCell nor the two replacements posted
  // anything. Its id 3 is that of the newest content.
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].lParam, 3u);
  host->Hide();
  EXPECT_EQ(ListWindow(), nullptr);
  EXPECT_TRUE(Taken(&queue).empty()) << "hiding posts nothing";
}

// The keys the table does not move by go to the main window; its own stay with it.
TEST(StretchListQt, OtherKeysGoToTheMainWindow) {
  test::EnsureQtApplication();
  QtQueue queue;
  std::vector<int> forwarded;
  std::unique_ptr<StretchListHost> host = MakeQtStretchList(
      nullptr, &queue, [&forwarded](int key, bool shift, bool) {
        if (key == Qt::Key_Shift) return false;  // as the window: a modifier alone is no key
        // A key pressed with Shift is recorded as a negative number, so one list of ints shows
        // both the key and the modifier.
        forwarded.push_back(shift ? -key : key);
        return key != Qt::Key_F5;  // a key the window does not take stays with the table
      });
  host->SetContent(Content(4, {"0:00:00.00", "0:00:10.00", "0:00:20.00"}));
  host->Show();
  auto* table = ListWindow()->findChild<QTableWidget*>(QStringLiteral("rows"));
  table->setCurrentCell(0, 0);
  QTest::keyClick(table, Qt::Key_L);
  QTest::keyClick(table, Qt::Key_Space);
  // QTest also sends a press of the Shift key itself for this modifier, which the callback turns
  // down before recording.
  QTest::keyClick(table, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(table, Qt::Key_F5);
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_End);
  // F5 is listed because it was offered first and then declined. Down and End are missing because
  // the table uses them without asking.
  EXPECT_EQ(forwarded, (std::vector<int>{Qt::Key_L, Qt::Key_Space, -Qt::Key_Right, Qt::Key_F5}));
  EXPECT_EQ(table->currentRow(), 2) << "the table's own keys move its selection";
  // Moving the selection by key posts nothing; in the first test it is Enter that reports the row.
  EXPECT_TRUE(Taken(&queue).empty());
  host->Hide();
}

}  // namespace
}  // namespace spl
