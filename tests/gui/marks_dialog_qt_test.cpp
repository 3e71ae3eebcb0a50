// The Qt marks dialogs under the offscreen platform: the three filters offered in order, the
// path chosen and, for the save dialog, the filter the user picked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "platform/qt/qt_backend.h"
#include "tests/gui/qt_test_app.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

// Once the dialog runs: what it offers, then the answer is given as a user would.
void AnswerDialog(const std::function<void(QFileDialog*)>& answer) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer]() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;  // not shown yet: asked again at the next turn of the loop
    timer->stop();
    timer->deleteLater();
    answer(dialog);
  });
  timer->start(0);
}

TEST(QtMarksDialogs, TheSaveDialogGivesThePathAndTheChosenFilter) {
  test::EnsureQtApplication();
  QtQueue queue;
  QtUi ui(&queue);
  test::TempDir dir;
  struct Case {
    const char* id;
    int32_t filter;  // MarksDialogFilter chosen
  };
  const Case cases[] = {{"json", kMarksFilterJson}, {"labels", kMarksFilterLabels}, {"edl", kMarksFilterEdl}};
  for (const Case& c : cases) {
    const std::string wanted = dir.File(std::string("marks_") + c.id);
    QStringList offered;
    AnswerDialog([&](QFileDialog* dialog) {
      offered = dialog->nameFilters();
      dialog->selectNameFilter(offered.value(c.filter));
      dialog->selectFile(QString::fromStdString(wanted));
      static_cast<QDialog*>(dialog)->accept();  // the OK button
    });
    std::string path;
    int32_t filter = -1;
    ASSERT_TRUE(ui.SaveMarksDialog(dir.File("show.json"), &path, &filter)) << c.id;
    EXPECT_EQ(path, wanted) << c.id;
    EXPECT_EQ(filter, c.filter) << c.id;
    ASSERT_EQ(offered.size(), 3) << c.id;
    EXPECT_TRUE(offered[0].contains("*.json")) << c.id;
    EXPECT_TRUE(offered[1].contains("*.txt")) << c.id;
    EXPECT_TRUE(offered[2].contains("*.edl")) << c.id;
  }
}

TEST(QtMarksDialogs, TheOpenDialogGivesTheFileAndCancelGivesNothing) {
  test::EnsureQtApplication();
  QtQueue queue;
  QtUi ui(&queue);
  test::TempDir dir;
  const std::string file = dir.File("cuts.edl");
  ASSERT_TRUE(test::WriteBytes(file, {'1', ' ', '2', '\n'}));
  AnswerDialog([&](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().value(kMarksFilterEdl));
    dialog->selectFile(QString::fromStdString(file));
    static_cast<QDialog*>(dialog)->accept();  // the OK button
  });
  std::string path;
  ASSERT_TRUE(ui.OpenMarksDialog(dir.path() + "/", &path));
  EXPECT_EQ(path, file);

  AnswerDialog([](QFileDialog* dialog) { dialog->reject(); });
  path.clear();
  EXPECT_FALSE(ui.OpenMarksDialog(dir.path() + "/", &path));
  EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace spl
