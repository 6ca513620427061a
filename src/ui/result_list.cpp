#include "ui/result_list.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/display_text.h"

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto& row = rows_[index.row()];
    if (role == Qt::DisplayRole) return DisplayText(row[index.column()]);
    // A row without a singer reads as its title alone.
    if (role == Qt::AccessibleTextRole && index.column() == kSongColumn)
        return row[1].empty() ? DisplayText(row[2])
                              : DisplayText(row[1]) + " - " + DisplayText(row[2]);
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kTitles[kColumns] = {"序号", "歌手", "歌名"};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= kColumns) return {};
    return QString::fromUtf8(kTitles[section]);
}

int ResultModel::appendRow() {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    rows_.emplace_back();
    endInsertRows();
    return row;
}

void ResultModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ResultModel::setCell(int row, int column, std::string text) {
    rows_[row][column] = std::move(text);
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

ResultList::ResultList(QWidget* parent) : QTreeView(parent), model_(this) {
    setModel(&model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->hide();
    header()->setStretchLastSection(false);
    setColumnWidth(0, 40);
    setColumnWidth(1, 150);
    setColumnWidth(2, 355);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty()) emit rowSelected();
            });
}

int ResultList::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ResultList::setSelectedRow(int row) {
    if (row < 0 || row >= model_.rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex at = model_.index(row, ResultModel::kSongColumn);
    selectionModel()->setCurrentIndex(
        at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(at);
}

std::string ResultList::cellText(int row, int column) const {
    if (row < 0 || row >= model_.rowCount() || column < 0 || column >= ResultModel::kColumns)
        return {};
    return model_.cell(row, column);
}

void ResultList::setCellText(int row, int column, const std::string& text) {
    model_.setCell(row, column, text);
}

QPoint ResultList::menuPosition() const {
    const int row = selectedRow();
    if (row < 0) return viewport()->mapToGlobal(QPoint(0, 0));
    return viewport()->mapToGlobal(visualRect(model_.index(row, 0)).bottomLeft());
}

void ResultList::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton && indexAt(event->position().toPoint()).isValid())
        emit rowRightClicked();
}

namespace {

bool IsPlainSpace(const QKeyEvent* key) {
    return key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
}

}  // namespace

// Space is the list's own key, before the window's shortcut for it sees it.
bool ResultList::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && IsPlainSpace(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QTreeView::event(e);
}

// Arriving by Tab, the focus rests on a chosen row, so that Enter plays it and the arrows move
// on from it: the row already chosen (the one playing, as playing chooses it), else the first.
void ResultList::focusInEvent(QFocusEvent* event) {
    const bool tabbed =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (tabbed && rowCount() > 0) setSelectedRow(selectedRow() >= 0 ? selectedRow() : 0);
    QTreeView::focusInEvent(event);
    // The toolkit tells a reader of the list's own focus after this handler: the cell's comes
    // after that, or the reader would rest on the list.
    QMetaObject::invokeMethod(
        this, [this] { TellFocusedCell(); }, Qt::QueuedConnection);
}

// A reader's focus goes on to the chosen song's cell, not only to the list, also when the
// current cell stays the same.
void ResultList::TellFocusedCell() {
    const QModelIndex current = currentIndex();
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (!cell) return;
    QAccessibleEvent focused(this, QAccessible::Focus);
    focused.setChild(list->indexOfChild(cell));
    QAccessible::updateAccessibility(&focused);
}

void ResultList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (current.isValid() && current.column() != ResultModel::kSongColumn) {
        selectionModel()->setCurrentIndex(current.siblingAtColumn(ResultModel::kSongColumn),
                                          QItemSelectionModel::NoUpdate);
        viewport()->update();
        return;
    }
    if (hasFocus()) return QTreeView::currentChanged(current, previous);
    // The tree view of Qt 6.4 tells a reader that the new current cell has the focus even when
    // the list has not (continuous play moving on while the user types): its own part is only
    // the repaint of both rows, which the whole viewport's covers.
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
}

void ResultList::keyPressEvent(QKeyEvent* event) {
    if (IsPlainSpace(event)) {
        event->accept();
        emit spacePressed();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || selectedRow() < 0) return QTreeView::keyPressEvent(event);
    event->accept();
    emit rowEnterPressed();
}

void ResultList::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit rowDoubleClicked();
}
