// The list of stretches on Qt: a QTableWidget in a tool window, its rows replaced in place
// with the selection and the scroll position kept.
#include "platform/qt/stretch_list_qt.h"

#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRect>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <iterator>
#include <utility>

namespace spl {

namespace {

constexpr int kWindowWidth = 860;   // logical pixels: every fixed column and the longest reasons
constexpr int kWindowHeight = 460;
constexpr int kGap = 8;             // between the main window's frame and the list's
// Widths of the fixed columns, in order of StretchColumnCode; the last (the reason) takes
// what is left.
constexpr int kColumnWidths[] = {44, 92, 92, 92, 60, 52, 24, 64};
const QColor kDoubtfulTint(255, 236, 179);

// The keys the table moves its selection by; the others are the main window's.
bool TableKey(int key) {
  switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Tab: case Qt::Key_Backtab:
      return true;
    default:
      return false;
  }
}

// The table: Enter on the selected row chooses it as a click would; the keys it does not
// move by go to the main window.
class RowsTable : public QTableWidget {
 public:
  RowsTable(QWidget* parent, MessageQueue* queue, const uint32_t* contentId,
            ListKeyForward forwardKey)
      : QTableWidget(parent), queue_(queue), contentId_(contentId),
        forwardKey_(std::move(forwardKey)) {}
  void PostRow(uint32_t id, int row) {
    if (row >= 0) queue_->Post(Message{id, static_cast<uint32_t>(row), *contentId_});
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      PostRow(kMsgStretchRowChosen, currentRow());
      event->accept();
      return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!TableKey(event->key()) && forwardKey_ &&
        forwardKey_(event->key(), (mods & Qt::ShiftModifier) != 0,
                    (mods & Qt::ControlModifier) != 0)) {
      event->accept();
      return;
    }
    QTableWidget::keyPressEvent(event);
  }

 private:
  MessageQueue* queue_;
  const uint32_t* contentId_;
  ListKeyForward forwardKey_;
};

// The tool window: its close box hides it and tells the system.
class ListWindow : public QWidget {
 public:
  ListWindow(QWidget* owner, MessageQueue* queue) : QWidget(owner, Qt::Tool), queue_(queue) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    queue_->Post(Message{kMsgStretchListClosed, 0, 0});
    QWidget::closeEvent(event);
  }

 private:
  MessageQueue* queue_;
};

class QtStretchList : public StretchListHost {
 public:
  QtStretchList(QWidget* mainWindow, MessageQueue* queue, ListKeyForward forwardKey)
      : mainWindow_(mainWindow) {
    window_ = new ListWindow(mainWindow, queue);
    window_->setObjectName(QStringLiteral("StretchList"));
    window_->resize(kWindowWidth, kWindowHeight);
    auto* layout = new QVBoxLayout(window_);
    table_ = new RowsTable(window_, queue, &contentId_, std::move(forwardKey));
    table_->setObjectName(QStringLiteral("rows"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    table_->setWordWrap(false);
    totals_ = new QLabel(window_);
    totals_->setObjectName(QStringLiteral("totals"));
    layout->addWidget(table_);
    layout->addWidget(totals_);
    RowsTable* table = table_;
    QObject::connect(table_, &QTableWidget::cellClicked, window_,
                     [table](int row, int) { table->PostRow(kMsgStretchRowChosen, row); });
    QObject::connect(table_, &QTableWidget::cellDoubleClicked, window_,
                     [table](int row, int) { table->PostRow(kMsgStretchRowFlipped, row); });
  }
  // The window goes with its owner, the main window; one without an owner goes here.
  ~QtStretchList() override {
    if (mainWindow_ == nullptr) delete window_;
  }

  void SetContent(const StretchListContent& content) override;
  void Show() override;
  void Hide() override { window_->hide(); }

 private:
  void SetHeads(const std::vector<std::string>& heads);
  void PlaceBesideOwner();

  QWidget* mainWindow_;
  ListWindow* window_ = nullptr;
  RowsTable* table_ = nullptr;
  QLabel* totals_ = nullptr;
  uint32_t contentId_ = 0;
  bool placed_ = false;  // put beside the main window once; then where the user leaves it
};

void QtStretchList::SetHeads(const std::vector<std::string>& heads) {
  QStringList labels;
  for (const std::string& head : heads) labels << QString::fromStdString(head);
  const bool first = table_->columnCount() != static_cast<int>(heads.size());
  table_->setColumnCount(static_cast<int>(heads.size()));
  table_->setHorizontalHeaderLabels(labels);
  if (!first) return;
  QHeaderView* header = table_->horizontalHeader();
  for (int c = 0; c < table_->columnCount(); ++c) {
    if (c < static_cast<int>(std::size(kColumnWidths))) {
      header->setSectionResizeMode(c, QHeaderView::Fixed);
      table_->setColumnWidth(c, kColumnWidths[c]);
    }
  }
  header->setStretchLastSection(true);
}

void QtStretchList::SetContent(const StretchListContent& content) {
  const int selected = table_->currentRow();
  const int scroll = table_->verticalScrollBar()->value();
  table_->setUpdatesEnabled(false);
  window_->setWindowTitle(QString::fromStdString(content.title));
  SetHeads(content.heads);
  const int rows = static_cast<int>(content.lines.size());
  table_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const StretchListLine& line = content.lines[static_cast<size_t>(r)];
    for (int c = 0; c < table_->columnCount(); ++c) {
      QTableWidgetItem* item = table_->item(r, c);
      if (item == nullptr) {
        item = new QTableWidgetItem();
        table_->setItem(r, c, item);
      }
      const size_t cell = static_cast<size_t>(c);
      item->setText(cell < line.cells.size() ? QString::fromStdString(line.cells[cell]) : QString());
      item->setBackground(line.tinted ? QBrush(kDoubtfulTint) : QBrush());
    }
  }
  contentId_ = content.contentId;
  if (selected >= 0 && rows > 0) {
    table_->setCurrentCell(selected < rows ? selected : rows - 1, 0);
  }
  table_->verticalScrollBar()->setValue(scroll);
  table_->setUpdatesEnabled(true);
  totals_->setText(QString::fromStdString(content.totals));
}

void QtStretchList::PlaceBesideOwner() {
  if (mainWindow_ == nullptr) return;
  const QRect frame = mainWindow_->frameGeometry();
  QScreen* screen = mainWindow_->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect();
  const int width = window_->frameGeometry().width();
  int x = frame.right() + 1 + kGap;
  if (!room.isEmpty() && x + width > room.right() + 1) {
    // No room on the right: on the left where there is room, else over the right edge.
    x = frame.left() - kGap - width;
    if (x < room.left()) x = room.right() + 1 - width;
  }
  window_->move(x, frame.top());
}

void QtStretchList::Show() {
  if (!placed_) {
    PlaceBesideOwner();
    placed_ = true;
  }
  window_->show();
  window_->raise();
}

}  // namespace

std::unique_ptr<StretchListHost> MakeQtStretchList(QWidget* mainWindow, MessageQueue* queue,
                                                   ListKeyForward forwardKey) {
  return std::make_unique<QtStretchList>(mainWindow, queue, std::move(forwardKey));
}

}  // namespace spl
