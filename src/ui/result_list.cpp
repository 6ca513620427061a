#include "ui/result_list.h"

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
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return DisplayText(rows_[index.row()][index.column()]);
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
    const QModelIndex at = model_.index(row, 0);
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

void ResultList::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || selectedRow() < 0) return QTreeView::keyPressEvent(event);
    event->accept();
    emit rowEnterPressed();
}

void ResultList::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit rowDoubleClicked();
}
