#pragma once

#include <QDialog>
#include <functional>

#include "playback/now_playing.h"

struct AppState;
class CatalogueSource;
class QLineEdit;
class QPushButton;
class TransparentLabel;

// The modal "文件属性" window: name, type, size, duration and source address of the medium the
// player holds, and beside them the track's title, singer and album (a local file's tags), taken
// once when the window is created. The address is shown as the catalogue source shows it, without
// credentials.
class PropertiesWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PropertiesWindow(AppState& state, TrackInfo track = {}, QWidget* parent = nullptr,
                              const CatalogueSource* source = nullptr);

    void FillPropertiesWindow();
    void ClosePropertiesWindow();

    TransparentLabel* 透明标签3;
    TransparentLabel* 透明标签1;
    TransparentLabel* 透明标签4;
    TransparentLabel* 透明标签5;
    TransparentLabel* 透明标签6;
    TransparentLabel* 透明标签2;
    TransparentLabel* 透明标签9;
    // Beyond the window's original controls, right of type, size and duration.
    TransparentLabel* 歌名标签;
    TransparentLabel* 歌手标签;
    TransparentLabel* 专辑标签;
    QLineEdit* 地址编辑框;
    QPushButton* 按钮1;

  private:
    AppState& state_;
    TrackInfo track_;
    const CatalogueSource* source_;
};

// Creates the window, shows it modally and returns when it has been closed. Tests replace the
// modal run through `runModal`.
class PropertiesView {
  public:
    PropertiesView(AppState& state, const CatalogueSource& source, NowPlaying& nowPlaying)
        : state_(state), source_(source), nowPlaying_(nowPlaying) {}
    void OpenPropertiesWindow();
    std::function<void(PropertiesWindow&)> runModal = [](PropertiesWindow& w) { w.exec(); };

  private:
    AppState& state_;
    const CatalogueSource& source_;
    NowPlaying& nowPlaying_;
};
