/*
 * Implements a Qt table model over a list fetched in pages of kPageRows rows. data() asks for a
 * missing page through Request, whose callback lands in Land; a generation counter bumped by
 * Reload and Clear makes answers for an older list fall away. The first answer after a reload
 * resets the whole model and emits reloaded, and later answers fill their page, may grow the row
 * count and evict the least recently used page beyond kKeptPages. A lead row, when set, shifts
 * every row index by one.
 */
#include "views/paged_rows.h"

PagedRows::PagedRows(QStringList headers, QString leadRow, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), lead_(std::move(leadRow)) {}

PagedRows::~PagedRows() {
    Clear();
}

void PagedRows::Clear() {
    if (cancel_)
        for (const auto& [page, ticket] : asked_) cancel_(ticket);
    asked_.clear();
    // The new generation makes Land drop any answer still coming for the list just forgotten.
    ++generation_;
    beginResetModel();
    pages_.clear();
    used_.clear();
    total_ = 0;
    loaded_ = false;
    endResetModel();
}

void PagedRows::Reload(Fetch fetch, std::function<void(Ticket)> cancel) {
    // The old list's requests are cancelled with the old cancel function, before it is replaced.
    if (cancel_)
        for (const auto& [page, ticket] : asked_) cancel_(ticket);
    asked_.clear();
    fetch_ = std::move(fetch);
    cancel_ = std::move(cancel);
    ++generation_;
    loaded_ = false;
    // No model reset here: the old rows stay until Land receives page 0 of the new list.
    Request(0);
}

void PagedRows::Request(int page) const {
    // Until the first page of a reload is in, the rows shown are the old list's.
    if (!fetch_ || asked_.count(page) || (!loaded_ && page != 0)) return;
    const uint64_t generation = generation_;
    auto* self = const_cast<PagedRows*>(this);
    // Placed before the fetch: an answer may come at once.
    asked_[page] = 0;
    const Ticket ticket = fetch_(page * kPageRows, kPageRows, [self, generation, page](Answer a) {
        self->Land(generation, page, std::move(a));
    });
    // The find guards against an answer that came inside fetch_: Land has then erased the entry,
    // and writing the ticket back would leave the page marked as on its way.
    if (const auto at = asked_.find(page); at != asked_.end()) at->second = ticket;
}

void PagedRows::Land(uint64_t generation, int page, Answer answer) {
    if (generation != generation_) return;
    asked_.erase(page);
    const int lead = hasLead() ? 1 : 0;
    if (!loaded_) {
        // The first page of a reload: the list is the new one from here.
        beginResetModel();
        pages_.clear();
        used_.clear();
        // A failed first page leaves an empty list, and the failure goes out with reloaded.
        total_ = answer.failure.empty() ? answer.total : 0;
        loaded_ = true;
        if (answer.failure.empty()) {
            pages_[page] = std::move(answer.rows);
            used_[page] = ++clock_;
        }
        endResetModel();
        emit reloaded(total_, QString::fromStdString(answer.failure));
        return;
    }
    // A failed later page is dropped; it is no longer in asked_, so a view looking at its rows
    // again asks again.
    if (!answer.failure.empty()) return;
    // A list its source could not count grows as its pages come.
    if (answer.total > total_) {
        // Example: with a lead row and total_ 200, rowCount is 201, and an answer with total 400
        // inserts rows 201 through 400.
        beginInsertRows({}, rowCount(), static_cast<int>(lead + answer.total - 1));
        total_ = answer.total;
        endInsertRows();
    }
    pages_[page] = std::move(answer.rows);
    used_[page] = ++clock_;
    // The page used longest ago makes room.
    while (pages_.size() > kKeptPages) {
        auto oldest = used_.begin();
        // Takes the page with the smallest clock value, the one landed or read longest ago.
        for (auto it = used_.begin(); it != used_.end(); ++it)
            if (it->second < oldest->second) oldest = it;
        pages_.erase(oldest->first);
        used_.erase(oldest);
    }
    const int first = lead + page * kPageRows;
    // Clipped to the row count. Example: no lead, total 250, page 1 gives first 200 and last
    // min(400, 250) - 1 = 249.
    const int last = std::min<int64_t>(first + kPageRows, rowCount()) - 1;
    if (last >= first) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

const PagedRows::Row* PagedRows::RowAt(int row) const {
    const int at = row - (hasLead() ? 1 : 0);
    if (at < 0 || at >= total_) return nullptr;
    const auto page = pages_.find(at / kPageRows);
    if (page == pages_.end() || at % kPageRows >= static_cast<int>(page->second.size()))
        return nullptr;
    return &page->second[at % kPageRows];
}

int PagedRows::RowNamed(const std::string& name, const std::optional<std::string>& singer) const {
    for (const auto& [page, rows] : pages_)
        for (size_t at = 0; at < rows.size(); ++at)
            if (rows[at].name == name && (!singer || rows[at].song.ref.singer == *singer))
                return (hasLead() ? 1 : 0) + page * kPageRows + static_cast<int>(at);
    return -1;
}

int PagedRows::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(total_) + (hasLead() ? 1 : 0);
}

int PagedRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant PagedRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (hasLead() && index.row() == 0) {
        return role == Qt::DisplayRole && index.column() == 0 ? QVariant(lead_) : QVariant();
    }
    const Row* row = RowAt(index.row());
    if (row == nullptr) {
        const int page = (index.row() - (hasLead() ? 1 : 0)) / kPageRows;
        Request(page);
        return {};
    }
    // Reading a row marks its page as used just now, which keeps it from being evicted next.
    used_[(index.row() - (hasLead() ? 1 : 0)) / kPageRows] = ++clock_;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return index.column() < row->cells.size() ? row->cells[index.column()] : QString();
    if (role == Qt::DecorationRole && index.column() == 0 && icon) return icon(*row);
    return {};
}

QVariant PagedRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void PagedRows::sort(int column, Qt::SortOrder order) {
    if (onSort) onSort(column, order);
}

void PagedRows::RefreshRow(int row) {
    emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}
