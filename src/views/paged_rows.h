#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/library_browsing.h"

// A list the source holds, shown a page at a time: only the pages looked at lately are kept,
// a page not there yet is asked for when a view first wants one of its rows and shows empty
// rows until it comes, so that scrolling never waits. A reload keeps the rows shown until the
// first page of the new list replaces them. The list may begin with a lead row of its own
// ("all singers").
class PagedRows : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Row {
        QStringList cells;
        std::string name;             // the singer's or album's own name
        std::string cover, coverKey;  // an album's picture
        LibraryBrowsing::Song song;   // a song's
    };
    struct Answer {
        int64_t total = 0;
        std::vector<Row> rows;
        std::string failure;
    };
    using Ticket = LibraryBrowsing::Ticket;
    // Asks for `limit` rows from `offset`; `done` gets them on this thread.
    using Fetch = std::function<Ticket(int offset, int limit, std::function<void(Answer)> done)>;

    static constexpr int kPageRows = 200;
    // The most pages kept: a few screens around where the views are, not the whole list.
    static constexpr size_t kKeptPages = 12;

    PagedRows(QStringList headers, QString leadRow, QObject* parent = nullptr);
    ~PagedRows() override;

    // Shows the list `fetch` gives from now on; `cancel` drops a request of it.
    void Reload(Fetch fetch, std::function<void(Ticket)> cancel);
    // Forgets the list and what is on its way.
    void Clear();

    bool hasLead() const { return !lead_.isEmpty(); }
    // The row's data; null for the lead row and a row not here yet.
    const Row* RowAt(int row) const;
    // The row of the one named `name` (an album's of `singer`, when given) among the rows here;
    // -1 when it is not here.
    int RowNamed(const std::string& name, const std::optional<std::string>& singer = {}) const;
    int64_t total() const { return total_; }
    size_t keptPages() const { return pages_.size(); }
    // The decoration of a row's first cell; none without it.
    std::function<QIcon(const Row&)> icon;
    // A click on a header: the view wants the list sorted by it.
    std::function<void(int column, Qt::SortOrder order)> onSort;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;
    // The decoration of the rows of `row` changed.
    void RefreshRow(int row);

  signals:
    // The first page of a reload came: the list holds `total` rows (the lead row left out), or
    // it could not be had.
    void reloaded(qint64 total, const QString& failure);

  private:
    void Request(int page) const;
    void Land(uint64_t generation, int page, Answer answer);

    QStringList headers_;
    QString lead_;
    Fetch fetch_;
    std::function<void(Ticket)> cancel_;
    uint64_t generation_ = 0;
    int64_t total_ = 0;
    bool loaded_ = false;
    // Page number to rows, and to when it was last used.
    std::map<int, std::vector<Row>> pages_;
    mutable std::map<int, uint64_t> used_;
    mutable uint64_t clock_ = 0;
    mutable std::map<int, Ticket> asked_;  // pages on their way
};
