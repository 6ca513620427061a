/*
 * Shows lyrics as centred list lines and, for timed lyrics, polls the player's position on a timer
 * to select and centre the line being sung. ShowLyrics fills the list and the start times
 * together, then starts or stops the timer. FollowSong runs once at once and then on each tick,
 * and it stops the timer itself once the window is hidden.
 */
#include "views/lyrics_window.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "catalogue/timed_lyrics.h"
#include "state/media_player.h"
#include "ui/show_with_keyboard.h"

namespace {
// How often, in milliseconds, the sung line is checked against the player's position.
constexpr int kFollowMs = 250;
}  // namespace

LyricsWindow::LyricsWindow(MediaPlayer& player, QWidget* parent)
    : QDialog(parent), player_(player), lines_(new QListWidget(this)) {
    setObjectName("LyricsWindow");
    setWindowTitle(QString::fromUtf8("歌词"));
    resize(360, 420);
    lines_->setObjectName("歌词列表");
    lines_->setAccessibleName(QString::fromUtf8("歌词"));
    lines_->setSelectionMode(QAbstractItemView::SingleSelection);
    lines_->setStyleSheet(
        "QListWidget { background: #1c1f22; color: #d6dade; border: none; }"
        "QListWidget::item:selected { background: #2b7c78; color: #ffffff; }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lines_);
    follow_.setInterval(kFollowMs);
    connect(&follow_, &QTimer::timeout, this, &LyricsWindow::FollowSong);
}

void LyricsWindow::ShowLyrics(const std::string& text) {
    lines_->clear();
    starts_.clear();
    const TimedLyrics lyrics = ReadTimedLyrics(text);
    for (const TimedLine& line : lyrics.lines) {
        auto* item = new QListWidgetItem(QString::fromStdString(line.text), lines_);
        item->setTextAlignment(Qt::AlignCenter);
        if (lyrics.timed) starts_.push_back(line.start);
    }
    // Only timed lyrics have anything to follow; the timer runs only while they are shown.
    if (lyrics.timed)
        follow_.start();
    else
        follow_.stop();
    ShowWithKeyboard(*this);
    // Called directly so the line sung now is selected without waiting for the first tick.
    FollowSong();
}

void LyricsWindow::FollowSong() {
    if (starts_.empty()) return;
    if (!isVisible()) {
        follow_.stop();
        return;
    }
    const double at = player_.currentPosition();
    if (at < 0) return;
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
    const int line = static_cast<int>(after - starts_.begin()) - 1;
    // The list's current row may be one it took with the keyboard focus: only the selection
    // says which line is being sung.
    if (line < 0 || lines_->item(line)->isSelected()) return;
    lines_->setCurrentRow(line);
    lines_->scrollToItem(lines_->currentItem(), QAbstractItemView::PositionAtCenter);
}
