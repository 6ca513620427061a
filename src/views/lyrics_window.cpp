#include "views/lyrics_window.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <regex>

#include "state/media_player.h"

namespace {
constexpr int kFollowMs = 250;
}  // namespace

std::vector<TimedLine> ParseSyncedLyrics(const std::string& text) {
    static const std::regex timed(R"(^\[(\d+):(\d+(?:\.\d+)?)\](.*)$)");
    std::vector<TimedLine> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, timed))
            out.push_back({std::stoi(m[1]) * 60 + std::stod(m[2]), m[3]});
        else if (!line.empty())
            out.push_back({out.empty() ? 0.0 : out.back().start, line});
        start = end + 1;
    }
    return out;
}

LyricsWindow::LyricsWindow(MediaPlayer& player, QWidget* parent)
    : QDialog(parent), player_(player), lines_(new QListWidget(this)) {
    setObjectName("LyricsWindow");
    setWindowTitle(QString::fromUtf8("歌词"));
    resize(360, 420);
    lines_->setObjectName("歌词列表");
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

void LyricsWindow::ShowLyrics(const std::string& text, bool synced) {
    lines_->clear();
    starts_.clear();
    if (synced) {
        for (const TimedLine& line : ParseSyncedLyrics(text)) {
            starts_.push_back(line.start);
            lines_->addItem(QString::fromStdString(line.text));
        }
    } else {
        lines_->addItems(QString::fromStdString(text).split('\n'));
    }
    for (int i = 0; i < lines_->count(); ++i) lines_->item(i)->setTextAlignment(Qt::AlignCenter);
    // Only synced lyrics have anything to follow; the timer runs only while they are shown.
    if (synced)
        follow_.start();
    else
        follow_.stop();
    show();
    raise();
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
    if (line < 0 || line == lines_->currentRow()) return;
    lines_->setCurrentRow(line);
    lines_->scrollToItem(lines_->currentItem(), QAbstractItemView::PositionAtCenter);
}
