#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/library_browsing.h"
#include "ui/serial_work.h"
#include "views/cover_cache.h"
#include "views/paged_rows.h"

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QSplitter;
class QTableView;
class SettingsStore;

// 曲库: the catalogue browsed by singer and album. Singers (with their songs) and the albums of
// the chosen one on the left, the songs of what is chosen on the right, a page at a time, sorted
// by the column clicked; the filter narrows all three. A source that cannot browse is said to,
// and the filter then searches in the main window.
class LibraryWindow : public QWidget {
    Q_OBJECT
  public:
    // The song columns, in order.
    static const QStringList& SongHeaders();

    explicit LibraryWindow(SettingsStore& settings, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    // Browses through `browsing` from now on; null: the source cannot browse.
    void SetBrowsing(LibraryBrowsing* browsing);
    // Shows and raises the window, filled anew.
    void Open();

    // Adds songs to the play queue; the menu item shows only when it is set.
    // (Seam for the play queue: set it where the queue is built.)
    std::function<void(const std::vector<SongRef>&)> addToQueue;

    // What the tests and the benchmarks drive.
    PagedRows& singers() { return singers_; }
    PagedRows& albums() { return albums_; }
    PagedRows& songs() { return songs_; }
    QLineEdit* filterBox() const { return filter_; }
    QListView* singerView() const { return singerView_; }
    QListView* albumView() const { return albumView_; }
    QTableView* songView() const { return songView_; }
    QLabel* statusLine() const { return status_; }
    QMenu* songMenu() const { return menu_; }
    const LibraryBrowsing::Query& query() const { return query_; }
    // The chosen songs, the current one first; only those whose rows are in.
    std::vector<SongRef> ChosenSongs() const;
    // Plays the song of the table's row: the songs after it follow.
    void PlayRow(int row);

  signals:
    // Play `songs.front()`; the others are what continuous play follows.
    void playRequested(const std::vector<SongRef>& songs);
    void downloadRequested(const SongRef& song);
    void lyricsRequested(const SongRef& song);
    // The source cannot browse: the filter's text is searched in the main window.
    void searchRequested(const QString& text);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildMenu();
    void Restore();
    void Keep();
    void ReloadSingers();
    void ReloadAlbums();
    void ReloadSongs();
    void OnSingerChosen(int row);
    void OnAlbumChosen(int row);
    void ShowStatus();
    // Highlights the singer and album chosen, once their rows are in: a reload loses the views'
    // current rows.
    void ShowChosen();
    void ShowProperties(const LibraryBrowsing::Song& song);
    // The song of the table's current row; null when none is in.
    const LibraryBrowsing::Song* CurrentSong() const;

    SettingsStore& settings_;
    LibraryBrowsing* browsing_ = nullptr;
    LibraryBrowsing::Query query_;
    // The album chosen belongs to this singer (it may be chosen under all singers).
    std::optional<std::string> albumSinger_;
    PagedRows singers_;
    PagedRows albums_;
    PagedRows songs_;
    CoverCache covers_;
    LibraryBrowsing::Ticket playing_ = 0;
    bool showingChosen_ = false;  // the views' current rows move to what is chosen already
    QLineEdit* filter_;
    QSplitter* split_;
    QSplitter* left_;
    QListView* singerView_;
    QListView* albumView_;
    QTableView* songView_;
    QLabel* status_;
    QMenu* menu_ = nullptr;
    QAction* queueItem_ = nullptr;
    // Where the pages' answers become rows, one after another in the order they came; last, so
    // that it is waited for first and nothing it made lands on the lists after.
    SerialWork rowMaker_;
};
