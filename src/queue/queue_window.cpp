/*
 * The queue's table and its window: QueueTable turns double clicks, Enter, Delete and drops into
 * signals (play, remove, move, files dropped) and leaves every change to whoever listens, while
 * QueueWindow shows that table over the PlayQueue model with open, save and clear buttons and
 * passes their clicks and its shortcuts on as signals of its own. A move, whether from a drag or
 * Alt+Up/Down, goes out as moveRequested with a source and a target row. After a keyboard move the
 * window puts the current row on the target row.
 */
#include "queue/queue_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "queue/play_queue.h"
#include "state/local_paths.h"

// Rows are chosen whole and one at a time, so the current index's row is the song every signal
// names. Cells cannot be edited in place.
QueueTable::QueueTable(QWidget* parent) : QTableView(parent) {
    setObjectName("队列表");
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDropIndicatorShown(true);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // Ten thousand rows open at once: every row is as high as the first.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { emit playRequested(index.row()); });
}

// Gives -1 when no row is current, for example in an empty queue; every caller tests for a row of
// 0 or more before it acts.
int QueueTable::currentRowOrNone() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void QueueTable::keyPressEvent(QKeyEvent* event) {
    const int row = currentRowOrNone();
    // The keypad modifier counts as plain so that the keypad's Enter plays as well; Shift+Enter or
    // Ctrl+Delete fall through to the base view.
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (row >= 0 && plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit playRequested(row);
        return event->accept();
    }
    if (row >= 0 && plain && event->key() == Qt::Key_Delete) {
        emit removeRequested(row);
        return event->accept();
    }
    // Other keys, and Enter or Delete with no current row, keep the table's own handling such as
    // arrows and paging.
    QTableView::keyPressEvent(event);
}

// Only a drag from this table (a row being moved) or one carrying URLs is accepted; any other is
// ignored so the cursor shows it cannot drop.
void QueueTable::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QueueTable::dragMoveEvent(QDragMoveEvent* event) {
    // The base view places the drop indicator first; the accept after it keeps these drags allowed
    // wherever they are over the table.
    QTableView::dragMoveEvent(event);
    if (event->source() == this || event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QueueTable::dropEvent(QDropEvent* event) {
    if (event->source() == this) {
        // The row being dragged is taken as the current row, which single selection makes the one
        // under the press.
        const int from = currentRowOrNone();
        const QModelIndex at = indexAt(event->position().toPoint());
        // A drop below the last row moves to the end: with five rows, dropping in the empty space
        // gives to = 4.
        const int to = at.isValid() ? at.row() : model()->rowCount() - 1;
        // The move is the model's own: the view must not remove the dragged row after it.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (from >= 0) emit moveRequested(from, to);
        return;
    }
    std::vector<std::string> paths;
    // Only local files are kept; other URLs are passed over without notice.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(LocalPathOfUrl(url));
    event->acceptProposedAction();
    // Nothing is sent when no dropped URL was a local file.
    if (!paths.empty()) emit filesDropped(paths);
}

QueueWindow::QueueWindow(PlayQueue& queue, QWidget* parent)
    : QWidget(parent, Qt::Window), queue_(queue), table_(new QueueTable(this)) {
    setObjectName("播放队列");
    setWindowTitle(QString::fromUtf8("播放队列"));
    resize(560, 380);
    // The table shows the PlayQueue itself, so its rows change as the queue does.
    table_->setModel(&queue_);
    table_->setAccessibleName(QString::fromUtf8("播放队列"));
    save_ = new QPushButton(QString::fromUtf8("保存为播放列表(&S)..."), this);
    open_ = new QPushButton(QString::fromUtf8("打开播放列表(&O)..."), this);
    clear_ = new QPushButton(QString::fromUtf8("清空(&C)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open_);
    buttons->addWidget(save_);
    buttons->addStretch();
    buttons->addWidget(clear_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, &QueueWindow::saveRequested);
    connect(open_, &QPushButton::clicked, this, &QueueWindow::openRequested);
    connect(clear_, &QPushButton::clicked, this, &QueueWindow::clearRequested);
    // Each shortcut belongs to this window and works wherever the focus is inside it.
    const auto key = [this](QKeySequence sequence, auto handler) {
        connect(new QShortcut(sequence, this), &QShortcut::activated, this, handler);
    };
    key(Qt::ALT | Qt::Key_Up, [this] { MoveChosen(-1); });
    key(Qt::ALT | Qt::Key_Down, [this] { MoveChosen(1); });
    key(Qt::CTRL | Qt::Key_S, [this] { emit saveRequested(); });
    key(Qt::CTRL | Qt::Key_O, [this] { emit openRequested(); });
    key(Qt::Key_Escape, [this] { close(); });
}

// Out-of-range moves do nothing: row 0 moved up gives to = -1, the last row moved down gives to =
// size.
void QueueWindow::MoveChosen(int by) {
    const int from = table_->currentRowOrNone();
    const int to = from + by;
    if (from < 0 || to < 0 || to >= queue_.size()) return;
    emit table_->moveRequested(from, to);
    // The current row follows the song to its new place, on the title column.
    table_->setCurrentIndex(queue_.index(to, PlayQueue::kTitle));
}

void QueueWindow::ShowInFront() {
    show();
    raise();
    activateWindow();
    table_->setFocus(Qt::ShortcutFocusReason);
    // A first row is made current so that arrows and Enter act at once.
    if (table_->currentRowOrNone() < 0 && queue_.size() > 0)
        table_->setCurrentIndex(queue_.index(0, PlayQueue::kTitle));
}
