/*
 * Builds the library browser: a filter field, singer and album lists stacked on the left, and a
 * sortable song table on the right. Each list is a PagedRows model fed page by page from a
 * LibraryBrowsing. The filter, singer, album and sort live in query_; choosing a singer resets the
 * album, choosing an album narrows the songs, and each change reloads only the lists it affects.
 * Row text is made on rowMaker_, and album icons come from covers_. Geometry, splitter and column
 * layout are saved in SettingsStore on close or hide and restored on construction.
 */
#include "views/library_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "playback/settings_store.h"
#include "views/library_cell_painter.h"

namespace {

// Settings keys; their values are base64 of Qt's saved state bytes, written by Keep and read by
// Restore.
constexpr char kGeometryKey[] = "曲库窗口/位置";
constexpr char kColumnsKey[] = "曲库窗口/列";
constexpr char kSplitKey[] = "曲库窗口/分栏";
// Songs after the one played that continuous play follows: as many as a list holds.
constexpr int kFollowing = 200;

// `unknown` is UTF-8 text shown in place of an empty name.
QString Shown(const std::string& name, const char* unknown) {
    return name.empty() ? QString::fromUtf8(unknown) : QString::fromStdString(name);
}

// Rounds to the nearest second, then shows minutes and zero-padded seconds: 185.6 becomes 186,
// shown as "3:06". Zero or negative lengths show nothing.
QString Length(double seconds) {
    if (seconds <= 0) return {};
    const int s = static_cast<int>(seconds + 0.5);
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

PagedRows::Row SongRow(LibraryBrowsing::Song song) {
    PagedRows::Row row;
    // The cells follow SongHeaders' order, with track and year blank when not positive.
    // ShowProperties reads the cells by the same index.
    row.cells = {song.track > 0 ? QString::number(song.track) : QString(),
                 QString::fromStdString(song.ref.title),
                 QString::fromStdString(song.ref.singer),
                 QString::fromStdString(song.album),
                 Length(song.ref.length),
                 song.year > 0 ? QString::number(song.year) : QString(),
                 QString::fromStdString(song.genre),
                 QString::fromStdString(song.type)};
    // The song is moved only after every cell has been made from it.
    row.song = std::move(song);
    return row;
}

// A browsing page as the rows of a list.
template <class Item, class Make>
PagedRows::Answer Rows(LibraryBrowsing::Page<Item> page, const Make& make) {
    // The total and the failure pass through unchanged; only the rows are converted.
    PagedRows::Answer answer{page.total, {}, std::move(page.failure)};
    answer.rows.reserve(page.rows.size());
    for (Item& item : page.rows) answer.rows.push_back(make(std::move(item)));
    return answer;
}

// Takes a browsing page and turns it into rows on `work`, then hands them to `done` on this
// thread: the text of a page of songs is made while the user-interface thread paints and scrolls.
template <class Item, class Make>
std::function<void(LibraryBrowsing::Page<Item>)> RowsMadeOn(
    SerialWork& work, Make make, std::function<void(PagedRows::Answer)> done) {
    // `work` is captured by reference, so the returned function must not outlive it.
    return [&work, make, done = std::move(done)](LibraryBrowsing::Page<Item> page) {
        // The page is held through a shared pointer, so the task lambda can be copied without
        // copying the rows; Rows then moves them out.
        auto taken = std::make_shared<LibraryBrowsing::Page<Item>>(std::move(page));
        work.Run([make, taken] { return Rows(std::move(*taken), make); },
                 [done](PagedRows::Answer answer) { done(std::move(answer)); });
    };
}

// A screen reader meets the window as a frame, as it meets the main window, not as a pane.
QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
    // Only LibraryWindow itself gets the window role; returning null leaves every other object to
    // Qt's usual factories.
    if (auto* window = qobject_cast<LibraryWindow*>(object); window && className == "LibraryWindow")
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

}  // namespace

// The order must match LibraryBrowsing::Column, because Restore and onSort cast a header section
// straight to a Column.
const QStringList& LibraryWindow::SongHeaders() {
    static const QStringList headers = {"音轨", "歌名", "歌手", "专辑",
                                        "时长", "年份", "流派", "类型"};
    return headers;
}

LibraryWindow::LibraryWindow(SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(settings),
      singers_({"歌手"}, "全部歌手"),
      albums_({"专辑"}, "全部专辑"),
      songs_(SongHeaders(), {}) {
    // A function-local static, so the factory is installed once per process however many windows
    // are made.
    static const bool readAsFrame = (QAccessible::installFactory(WindowFactory), true);
    Q_UNUSED(readAsFrame);
    setObjectName("曲库");
    setWindowTitle("曲库");
    setAccessibleName("曲库");
    resize(960, 600);

    filter_ = new QLineEdit(this);
    filter_->setObjectName("筛选");
    filter_->setAccessibleName("筛选");
    filter_->setPlaceholderText("筛选歌名、歌手、专辑");
    filter_->setClearButtonEnabled(true);

    singerView_ = new QListView(this);
    singerView_->setObjectName("歌手列表");
    singerView_->setAccessibleName("歌手");
    singerView_->setModel(&singers_);
    singerView_->setItemDelegate(new LibraryCellPainter(singerView_));
    singerView_->setUniformItemSizes(true);
    // Laid out a batch at a time: tens of thousands of singers never hold the window.
    singerView_->setLayoutMode(QListView::Batched);
    albumView_ = new QListView(this);
    albumView_->setObjectName("专辑列表");
    albumView_->setAccessibleName("专辑");
    albumView_->setModel(&albums_);
    albumView_->setItemDelegate(new LibraryCellPainter(albumView_));
    albumView_->setUniformItemSizes(true);
    albumView_->setLayoutMode(QListView::Batched);
    albumView_->setIconSize(QSize(32, 32));
    // The album model asks for each row's icon as it paints. covers_ gives the placeholder first
    // and emits ready when a picture is in, which repaints the viewport.
    albums_.icon = [this](const PagedRows::Row& row) {
        return covers_.Icon(row.cover, row.coverKey);
    };
    // qOverload picks the no-argument update from its overloads.
    connect(&covers_, &CoverCache::ready, albumView_->viewport(), qOverload<>(&QWidget::update));

    songView_ = new QTableView(this);
    songView_->setObjectName("歌曲表");
    songView_->setAccessibleName("歌曲");
    songView_->setModel(&songs_);
    songView_->setItemDelegate(new LibraryCellPainter(songView_));
    songView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    songView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    songView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    songView_->setWordWrap(false);
    songView_->setContextMenuPolicy(Qt::CustomContextMenu);
    songView_->verticalHeader()->hide();
    // Every row as high as the first: the view never measures the rows it does not show.
    songView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 6 pixels.
    songView_->verticalHeader()->setDefaultSectionSize(songView_->fontMetrics().height() + 6);
    songView_->horizontalHeader()->setSectionsMovable(true);
    songView_->horizontalHeader()->setSortIndicatorShown(true);
    // query_'s default sort is the starting indicator; Restore may replace it with the saved one.
    songView_->horizontalHeader()->setSortIndicator(static_cast<int>(query_.sort),
                                                    Qt::AscendingOrder);

    status_ = new QLabel(this);
    status_->setObjectName("曲库状态");
    status_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Tab focus lets keyboard and screen-reader users reach the counts.
    status_->setFocusPolicy(Qt::TabFocus);

    left_ = new QSplitter(Qt::Vertical, this);
    left_->addWidget(singerView_);
    left_->addWidget(albumView_);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->addWidget(left_);
    split_->addWidget(songView_);
    // The song table takes the extra width when the window grows.
    split_->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filter_);
    layout->addWidget(split_, 1);
    layout->addWidget(status_);
    setTabOrder(filter_, singerView_);
    setTabOrder(singerView_, albumView_);
    setTabOrder(albumView_, songView_);
    setTabOrder(songView_, status_);

    BuildMenu();
    // Restore runs before onSort is set, so restoring the header's sort indicator changes query_
    // directly.
    Restore();

    songs_.onSort = [this](int column, Qt::SortOrder order) {
        query_.sort = static_cast<LibraryBrowsing::Column>(column);
        query_.descending = order == Qt::DescendingOrder;
        ReloadSongs();
    };
    // Enabling sorting at once sorts by the current indicator and so calls onSort. ReloadSongs
    // returns there because no browsing is set yet.
    songView_->setSortingEnabled(true);

    // Each keystroke reloads all three lists with the new filter, keeping the chosen singer and
    // album in query_.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (browsing_ == nullptr) return;
        query_.filter = text.toStdString();
        ReloadSingers();
        ReloadAlbums();
        ReloadSongs();
    });
    connect(filter_, &QLineEdit::returnPressed, this, [this] {
        // Enter searches only without a browsing; with one, the typing has already filtered the
        // lists.
        if (browsing_ == nullptr && !filter_->text().trimmed().isEmpty())
            emit searchRequested(filter_->text().trimmed());
    });
    connect(singerView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { OnSingerChosen(current.row()); });
    connect(albumView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { OnAlbumChosen(current.row()); });
    connect(songView_, &QTableView::activated, this,
            [this](const QModelIndex& index) { PlayRow(index.row()); });
    connect(songView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The queue item shows only when addToQueue has a handler, and the menu opens only over a
        // current song.
        queueItem_->setVisible(static_cast<bool>(addToQueue));
        if (CurrentSong() != nullptr) menu_->popup(songView_->viewport()->mapToGlobal(at));
    });
    for (PagedRows* list : {&singers_, &albums_, &songs_})
        connect(list, &PagedRows::reloaded, this, [this] { ShowStatus(); });
    // After a list reloads or its rows arrive, the remembered singer and album are highlighted
    // again.
    for (PagedRows* list : {&singers_, &albums_}) {
        connect(list, &PagedRows::reloaded, this, &LibraryWindow::ShowChosen);
        connect(list, &PagedRows::dataChanged, this, &LibraryWindow::ShowChosen);
    }
    ShowStatus();
}

LibraryWindow::~LibraryWindow() {
    // A pending play request is cancelled so its callback, which captures this, is not run.
    if (browsing_ != nullptr && playing_ != 0) browsing_->Cancel(playing_);
    // The lists cancel what they asked for while the browsing is still there.
    singers_.Clear();
    albums_.Clear();
    songs_.Clear();
}

void LibraryWindow::BuildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName("曲库菜单");
    const auto item = [this](const char* caption, const char* name, auto then) {
        QAction* action = menu_->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, then);
        return action;
    };
    // Plays from the current row, which the context menu requires to hold a song.
    item("播放(&P)", "曲库播放", [this] { PlayRow(songView_->currentIndex().row()); });
    queueItem_ = item("加入播放队列(&Q)", "曲库加入队列", [this] {
        if (addToQueue) addToQueue(ChosenSongs());
    });
    item("下载(&D)", "曲库下载", [this] {
        if (const auto* song = CurrentSong()) emit downloadRequested(song->ref);
    });
    item("歌词(&C)", "曲库歌词", [this] {
        if (const auto* song = CurrentSong()) emit lyricsRequested(song->ref);
    });
    item("属性(&R)", "曲库属性", [this] {
        if (const auto* song = CurrentSong()) ShowProperties(*song);
    });
}

// Each value is read as base64; an empty one, never saved, leaves the defaults.
void LibraryWindow::Restore() {
    const auto read = [this](const char* key) {
        return QByteArray::fromBase64(QByteArray::fromStdString(settings_.ReadText(key)));
    };
    if (const QByteArray geometry = read(kGeometryKey); !geometry.isEmpty())
        restoreGeometry(geometry);
    if (const QByteArray split = read(kSplitKey); !split.isEmpty()) split_->restoreState(split);
    QHeaderView* header = songView_->horizontalHeader();
    if (const QByteArray columns = read(kColumnsKey); !columns.isEmpty())
        header->restoreState(columns);
    // The restored sort column becomes query_'s if it is a song column; a section of -1, with no
    // indicator, is skipped.
    const int column = header->sortIndicatorSection();
    if (column >= 0 && column < SongHeaders().size()) {
        query_.sort = static_cast<LibraryBrowsing::Column>(column);
        query_.descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
    }
}

void LibraryWindow::Keep() {
    settings_.WriteText(kGeometryKey, saveGeometry().toBase64().toStdString());
    settings_.WriteText(kSplitKey, split_->saveState().toBase64().toStdString());
    settings_.WriteText(kColumnsKey,
                        songView_->horizontalHeader()->saveState().toBase64().toStdString());
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
    // Closing also hides the window, so Keep may run from both handlers; each run writes the same
    // state.
    Keep();
    QWidget::closeEvent(event);
}

void LibraryWindow::hideEvent(QHideEvent* event) {
    Keep();
    QWidget::hideEvent(event);
}

void LibraryWindow::SetBrowsing(LibraryBrowsing* browsing) {
    // The same browsing again changes nothing and keeps the lists and choices.
    if (browsing == browsing_) return;
    if (browsing_ != nullptr && playing_ != 0) browsing_->Cancel(playing_);
    playing_ = 0;
    // The lists are cleared before browsing_ changes. Their cancel functions captured the old
    // pointer and cancel its requests.
    singers_.Clear();
    albums_.Clear();
    songs_.Clear();
    browsing_ = browsing;
    covers_.SetBrowsing(browsing);
    query_.singer.reset();
    query_.album.reset();
    albumSinger_.reset();
    // A hidden window loads nothing now; Open reloads when it is shown.
    if (isVisible() && browsing_ != nullptr) {
        ReloadSingers();
        ReloadAlbums();
        ReloadSongs();
    }
    ShowStatus();
}

void LibraryWindow::Open() {
    show();
    raise();
    activateWindow();
    // Every open reloads, so the lists show the library as it is now.
    if (browsing_ != nullptr) {
        ReloadSingers();
        ReloadAlbums();
        ReloadSongs();
    }
    ShowStatus();
}

void LibraryWindow::ReloadSingers() {
    LibraryBrowsing* b = browsing_;
    // The browsing and the query are copied, so later pages use the state at reload time, not what
    // query_ has become.
    const LibraryBrowsing::Query query = query_;
    const auto make = [](LibraryBrowsing::Singer s) {
        PagedRows::Row row;
        QString text = Shown(s.name, "未知歌手");
        // The song count shows when the browsing gave one, otherwise the album count, for example
        // "name (12)". With neither, the name stands alone.
        if (s.songs >= 0)
            text += QString(" (%1)").arg(s.songs);
        else if (s.albums >= 0)
            text += QString(" (%1 张专辑)").arg(s.albums);
        row.cells = {text};
        // The bare name, without the count, is what RowNamed and OnSingerChosen compare.
        row.name = std::move(s.name);
        return row;
    };
    singers_.Reload(
        [this, b, query, make](int offset, int limit, std::function<void(PagedRows::Answer)> done) {
            return b->Singers(
                query, offset, limit,
                RowsMadeOn<LibraryBrowsing::Singer>(rowMaker_, make, std::move(done)));
        },
        [b](PagedRows::Ticket t) { b->Cancel(t); });
}

void LibraryWindow::ReloadAlbums() {
    LibraryBrowsing* b = browsing_;
    const LibraryBrowsing::Query query = query_;
    const bool anySinger = !query.singer.has_value();
    const auto make = [anySinger](LibraryBrowsing::Album a) {
        PagedRows::Row row;
        QString text = Shown(a.name, "未知专辑");
        if (a.year > 0) text += QString(" (%1)").arg(a.year);
        // The singer is appended only when all singers are listed, for example "name (1999) -
        // singer".
        if (anySinger) text += " - " + Shown(a.singer, "未知歌手");
        row.cells = {text};
        row.name = std::move(a.name);
        // The album's singer is kept so that choosing the album can narrow the songs to it and
        // RowNamed can find the row again.
        row.song.ref.singer = std::move(a.singer);
        row.cover = std::move(a.cover);
        row.coverKey = std::move(a.coverKey);
        return row;
    };
    albums_.Reload(
        [this, b, query, make](int offset, int limit, std::function<void(PagedRows::Answer)> done) {
            return b->Albums(query, offset, limit,
                             RowsMadeOn<LibraryBrowsing::Album>(rowMaker_, make, std::move(done)));
        },
        [b](PagedRows::Ticket t) { b->Cancel(t); });
}

void LibraryWindow::ReloadSongs() {
    LibraryBrowsing* b = browsing_;
    // With no browsing the table is left as it is.
    if (b == nullptr) return;
    LibraryBrowsing::Query query = query_;
    // With an album chosen, that album's singer replaces the chosen singer, which is unset when
    // all singers are listed.
    if (query.album) query.singer = albumSinger_;
    songs_.Reload(
        [this, b, query](int offset, int limit, std::function<void(PagedRows::Answer)> done) {
            return b->Songs(query, offset, limit,
                            RowsMadeOn<LibraryBrowsing::Song>(rowMaker_, SongRow, std::move(done)));
        },
        [b](PagedRows::Ticket t) { b->Cancel(t); });
}

void LibraryWindow::ShowChosen() {
    const auto highlight = [](QListView* view, int row) {
        // A negative row, or one already current, leaves the view alone.
        if (row < 0 || view->currentIndex().row() == row) return;
        view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect);
    };
    // showingChosen_ keeps OnSingerChosen and OnAlbumChosen from taking these programmatic moves
    // as the user's choice.
    showingChosen_ = true;
    // With no singer chosen, row 0 is highlighted.
    highlight(singerView_, query_.singer ? singers_.RowNamed(*query_.singer) : 0);
    highlight(albumView_, query_.album ? albums_.RowNamed(*query_.album, albumSinger_) : 0);
    showingChosen_ = false;
}

void LibraryWindow::OnSingerChosen(int row) {
    if (browsing_ == nullptr || showingChosen_) return;
    const PagedRows::Row* chosen = singers_.RowAt(row);
    std::optional<std::string> singer;
    // A row without data is taken as no singer, so all singers are shown.
    if (chosen != nullptr) singer = chosen->name;
    // Nothing reloads when the singer is unchanged and no album narrows the songs.
    if (singer == query_.singer && !query_.album) return;
    query_.singer = singer;
    query_.album.reset();
    albumSinger_.reset();
    ReloadAlbums();
    ReloadSongs();
}

void LibraryWindow::OnAlbumChosen(int row) {
    if (browsing_ == nullptr || showingChosen_) return;
    const PagedRows::Row* chosen = albums_.RowAt(row);
    // A row without data clears the album, so the songs follow the singer again.
    if (chosen == nullptr) {
        query_.album.reset();
        albumSinger_.reset();
    } else {
        query_.album = chosen->name;
        albumSinger_ = chosen->song.ref.singer;
    }
    ReloadSongs();
}

void LibraryWindow::ShowStatus() {
    if (browsing_ == nullptr) {
        status_->setText(
            "这个曲库来源不能按歌手和专辑浏览,只能搜索:在上面输入后按回车,在主窗口里搜索。");
        return;
    }
    // Totals come from the three lists as they last reloaded.
    status_->setText(QString("%1 位歌手,%2 张专辑,%3 首歌曲")
                         .arg(singers_.total())
                         .arg(albums_.total())
                         .arg(songs_.total()));
}

const LibraryBrowsing::Song* LibraryWindow::CurrentSong() const {
    const PagedRows::Row* row = songs_.RowAt(songView_->currentIndex().row());
    return row == nullptr ? nullptr : &row->song;
}

std::vector<SongRef> LibraryWindow::ChosenSongs() const {
    std::vector<SongRef> songs;
    // The current song comes first, then the other selected rows; the current row is skipped so it
    // is not added twice.
    if (const auto* current = CurrentSong()) songs.push_back(current->ref);
    for (const QModelIndex& index : songView_->selectionModel()->selectedRows()) {
        if (index.row() == songView_->currentIndex().row()) continue;
        if (const PagedRows::Row* row = songs_.RowAt(index.row())) songs.push_back(row->song.ref);
    }
    return songs;
}

void LibraryWindow::PlayRow(int row) {
    // Rows beyond the list's total are ignored.
    if (browsing_ == nullptr || row < 0 || row >= songs_.total()) return;
    // A new play request cancels the pending one, so only the latest answer is played.
    if (playing_ != 0) browsing_->Cancel(playing_);
    LibraryBrowsing::Query query = query_;
    if (query.album) query.singer = albumSinger_;
    // The song and those after it, as the table shows them.
    playing_ = browsing_->Songs(query, row, kFollowing,
                                [this](LibraryBrowsing::Page<LibraryBrowsing::Song> page) {
                                    // Cleared first, so a later SetBrowsing or the destructor
                                    // cancels nothing that has already answered.
                                    playing_ = 0;
                                    std::vector<SongRef> songs;
                                    for (auto& song : page.rows)
                                        songs.push_back(std::move(song.ref));
                                    // An empty page plays nothing.
                                    if (!songs.empty()) emit playRequested(songs);
                                });
}

void LibraryWindow::ShowProperties(const LibraryBrowsing::Song& song) {
    auto* dialog = new QDialog(this);
    // The dialog deletes itself on close, so each call makes a fresh one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("属性");
    auto* form = new QFormLayout(dialog);
    const auto line = [&](const char* label, const QString& value) {
        // Empty values get no row, so a song without a year or genre shows fewer lines.
        if (value.isEmpty()) return;
        auto* text = new QLabel(value, dialog);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFocusPolicy(Qt::TabFocus);
        text->setAccessibleName(QString::fromUtf8(label));
        form->addRow(QString::fromUtf8(label), text);
    };
    const PagedRows::Row row = SongRow(song);
    // Labels are the song headers, and each is paired with the cell at the same index.
    for (int column = 0; column < SongHeaders().size(); ++column)
        line(SongHeaders()[column].toUtf8().constData(), row.cells[column]);
    if (song.ref.size > 0) line("大小", QLocale().formattedDataSize(song.ref.size));
    line("文件", QString::fromStdString(song.ref.path));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    form->addRow(buttons);
    dialog->show();
}
