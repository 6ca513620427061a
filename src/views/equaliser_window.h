#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "state/listening.h"

class Equaliser;
class MainWindow;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class ReplayGain;

// The "均衡器" window: the equaliser (on/off, pre-amp, ten bands, presets by name) and the
// ReplayGain setting. Every change takes effect at once, on the playing song too, and is kept.
// Each slider is named with its band and tells its value in dB.
class EqualiserWindow : public QDialog {
    Q_OBJECT
  public:
    EqualiserWindow(Equaliser& equaliser, ReplayGain& replayGain, QWidget* parent = nullptr);

    // Shows what the equaliser and ReplayGain hold now.
    void Refresh();

    QCheckBox* 启用;
    QComboBox* 预设;
    QLineEdit* 预设名称;
    QPushButton* 保存预设;
    QPushButton* 删除预设;
    QSlider* 前置放大;
    std::array<QSlider*, kEqualiserBands.size()> 频段;
    QComboBox* 回放增益;
    QDoubleSpinBox* 无增益;
    QCheckBox* 防削波;

  private:
    void ShowSliderValue(QSlider* slider);
    void ShowPresets();
    void SetReplayGain();

    Equaliser& equaliser_;
    ReplayGain& replayGain_;
    bool refreshing_ = false;
};

// Opens the window from the main window's menu or key; one window, raised when already open.
class EqualiserView {
  public:
    EqualiserView(MainWindow& window, Equaliser& equaliser, ReplayGain& replayGain);
    ~EqualiserView();
    void OpenEqualiser();
    // Runs once, when the window has been made.
    std::function<void(QWidget&)> windowMade;
    // Null until first opened.
    EqualiserWindow* window() const { return window_.get(); }

  private:
    MainWindow& mainWindow_;
    Equaliser& equaliser_;
    ReplayGain& replayGain_;
    std::unique_ptr<EqualiserWindow> window_;
};
