#pragma once

#include <QAbstractTableModel>
#include <QTreeView>
#include <array>
#include <string>
#include <vector>

// Rows of three byte-string cells.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    static constexpr int kColumns = 3;
    // The cell a row's keyboard focus rests on: a reader hears it as singer and title.
    static constexpr int kSongColumn = 1;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int appendRow();
    void clear();
    const std::string& cell(int row, int column) const { return rows_[row][column]; }
    void setCell(int row, int column, std::string text);

  private:
    std::vector<std::array<std::string, kColumns>> rows_;
};

// A list view in report view: rows are appended and read by index (from 0); -1 means no row is
// selected. Its own header is hidden; the window's heading labels stand above the columns.
class ResultList : public QTreeView {
    Q_OBJECT
  public:
    explicit ResultList(QWidget* parent);

    int selectedRow() const;
    // Selects the row, or nothing when it names no row.
    void setSelectedRow(int row);
    int rowCount() const { return model_.rowCount(); }
    // The empty text for a cell outside the list.
    std::string cellText(int row, int column) const;
    void setCellText(int row, int column, const std::string& text);
    int insertRow() { return model_.appendRow(); }
    void deleteAllRows() { model_.clear(); }
    // Where a menu asked for from the keyboard opens: under the selected row, or at the top of
    // the list when none is selected (global coordinates).
    QPoint menuPosition() const;

  signals:
    void rowSelected();
    void rowRightClicked();
    void rowDoubleClicked();
    // Enter or Return over a selected row.
    void rowEnterPressed();
    // Space in the list: play or pause, never a file to open.
    void spacePressed();

  protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void TellFocusedCell();

    ResultModel model_;
};
