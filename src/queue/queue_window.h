#pragma once

#include <QTableView>
#include <QWidget>
#include <string>
#include <vector>

class PlayQueue;
class QPushButton;

// The queue's table: dragging a song moves it, files dropped from outside join the queue.
class QueueTable : public QTableView {
    Q_OBJECT
  public:
    explicit QueueTable(QWidget* parent);
    int currentRowOrNone() const;

  signals:
    void moveRequested(int from, int to);
    void filesDropped(const std::vector<std::string>& paths);
    void playRequested(int row);
    void removeRequested(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// 播放队列: the queued songs with singer, title, length and origin, and the commands on them.
// Alt+Up and Alt+Down move the chosen song, Delete removes it, Enter plays it.
class QueueWindow : public QWidget {
    Q_OBJECT
  public:
    QueueWindow(PlayQueue& queue, QWidget* parent);
    // Shows the window in front with the focus on the table, on its first song when none is
    // chosen.
    void ShowInFront();
    QueueTable* table() const { return table_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* clearButton() const { return clear_; }

  signals:
    void saveRequested();
    void openRequested();
    void clearRequested();

  private:
    void MoveChosen(int by);

    PlayQueue& queue_;
    QueueTable* table_;
    QPushButton* save_;
    QPushButton* open_;
    QPushButton* clear_;
};
