/*
 * Builds a dialog that edits an Equaliser and a ReplayGain directly. Each widget's signal calls
 * the matching setter at once, and Refresh copies the models' current values back into the
 * widgets. refreshing_ is raised while Refresh and ShowPresets set widgets, so the signals from
 * those programmatic changes are not sent back to the models as edits. A band change also rebuilds
 * the preset list, so the combo follows presetName after SetBand. EqualiserView makes the dialog
 * on first open and refreshes it each time it is shown.
 */
#include "views/equaliser_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "playback/equaliser.h"
#include "playback/replay_gain.h"
#include "ui/main_window.h"
#include "ui/show_with_keyboard.h"

namespace {

// Only whole kilohertz are shown: 1000 gives "1 kHz", 16000 gives "16 kHz", and 31 stays "31 Hz".
QString BandName(int hz) {
    return hz >= 1000 ? QString("%1 kHz").arg(hz / 1000) : QString("%1 Hz").arg(hz);
}

// Positive values get an explicit plus: 3 gives "+3 dB", 0 gives "0 dB" and -6 gives "-6 dB".
QString DecibelText(int db) {
    return QString("%1%2 dB").arg(db > 0 ? "+" : "").arg(db);
}

// Whole decibels: arrows move one, Page Up and Down three, Home and End to the ends.
QSlider* MakeBandSlider(QWidget* parent, const QString& name) {
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setObjectName(name);
    // The range is kEqualiserRangeDb truncated to whole decibels on each side of zero.
    slider->setRange(-static_cast<int>(kEqualiserRangeDb), static_cast<int>(kEqualiserRangeDb));
    slider->setPageStep(3);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(6);
    // StrongFocus lets Tab reach each slider, so the whole equaliser works from the keyboard.
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setMinimumHeight(140);
    slider->setAccessibleName(name);
    return slider;
}

// The order must match ReplayGainMode's values. Refresh sets the index straight from the mode's
// integer value, and SetReplayGain maps 0, 1 and 2 back.
constexpr const char* kModeNames[] = {"关闭", "按曲目", "按专辑"};

}  // namespace

EqualiserWindow::EqualiserWindow(Equaliser& equaliser, ReplayGain& replayGain, QWidget* parent)
    : QDialog(parent), equaliser_(equaliser), replayGain_(replayGain) {
    setObjectName("EqualiserWindow");
    setWindowTitle(QString::fromUtf8("均衡器"));

    启用 = new QCheckBox(QString::fromUtf8("启用均衡器(&E)"), this);
    预设 = new QComboBox(this);
    预设->setAccessibleName(QString::fromUtf8("预设"));
    auto* presetLabel = new QLabel(QString::fromUtf8("预设(&P):"), this);
    presetLabel->setBuddy(预设);
    预设名称 = new QLineEdit(this);
    预设名称->setAccessibleName(QString::fromUtf8("新预设名称"));
    预设名称->setPlaceholderText(QString::fromUtf8("新预设名称"));
    保存预设 = new QPushButton(QString::fromUtf8("保存预设(&S)"), this);
    删除预设 = new QPushButton(QString::fromUtf8("删除预设(&D)"), this);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(presetLabel);
    presetRow->addWidget(预设, 1);
    presetRow->addWidget(预设名称, 1);
    presetRow->addWidget(保存预设);
    presetRow->addWidget(删除预设);

    auto* bands = new QGridLayout;
    const auto addSlider = [this, bands](QSlider* slider, const QString& caption, int column) {
        auto* value = new QLabel(this);
        // ShowSliderValue finds the value label by this name, so slider object names must be
        // unique within the dialog.
        value->setObjectName(slider->objectName() + "值");
        value->setAlignment(Qt::AlignCenter);
        auto* label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignCenter);
        bands->addWidget(value, 0, column);
        bands->addWidget(slider, 1, column, Qt::AlignHCenter);
        bands->addWidget(label, 2, column);
        // This is not gated by refreshing_, so the labels also follow the values set during
        // Refresh.
        connect(slider, &QSlider::valueChanged, this, [this, slider] { ShowSliderValue(slider); });
    };
    前置放大 = MakeBandSlider(this, QString::fromUtf8("前置放大"));
    addSlider(前置放大, QString::fromUtf8("前置放大"), 0);
    connect(前置放大, &QSlider::valueChanged, this, [this](int db) {
        // Gated so that Refresh does not write the rounded value back. A pre-amp of 2.4 dB shows
        // as 2, and without the gate the model would be set to 2.
        if (!refreshing_) equaliser_.SetPreamp(db);
    });
    for (size_t i = 0; i < 频段.size(); ++i) {
        const QString name = BandName(kEqualiserBands[i]);
        频段[i] = MakeBandSlider(this, name);
        // Column 0 holds the pre-amp, so band i goes in column i + 1.
        addSlider(频段[i], name, static_cast<int>(i) + 1);
        connect(频段[i], &QSlider::valueChanged, this, [this, i](int db) {
            if (refreshing_) return;
            equaliser_.SetBand(i, db);
            // Changing a band can change presetName, so the combo and the delete button are
            // rebuilt.
            ShowPresets();
        });
    }

    auto* gainBox = new QGroupBox(QString::fromUtf8("回放增益 (ReplayGain)"), this);
    回放增益 = new QComboBox(gainBox);
    for (const char* mode : kModeNames) 回放增益->addItem(QString::fromUtf8(mode));
    回放增益->setAccessibleName(QString::fromUtf8("回放增益"));
    auto* modeLabel = new QLabel(QString::fromUtf8("回放增益(&G):"), gainBox);
    modeLabel->setBuddy(回放增益);
    无增益 = new QDoubleSpinBox(gainBox);
    无增益->setRange(-ReplayGain::kUntaggedRangeDb, ReplayGain::kUntaggedRangeDb);
    无增益->setSingleStep(0.5);
    无增益->setDecimals(1);
    无增益->setSuffix(" dB");
    无增益->setAccessibleName(QString::fromUtf8("无增益信息的歌曲"));
    auto* untaggedLabel = new QLabel(QString::fromUtf8("无增益信息的歌曲(&U):"), gainBox);
    untaggedLabel->setBuddy(无增益);
    防削波 = new QCheckBox(QString::fromUtf8("防止削波(&C)"), gainBox);
    auto* gainRow = new QHBoxLayout(gainBox);
    gainRow->addWidget(modeLabel);
    gainRow->addWidget(回放增益);
    gainRow->addWidget(untaggedLabel);
    gainRow->addWidget(无增益);
    gainRow->addWidget(防削波);

    auto* close = new QPushButton(QString::fromUtf8("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(启用);
    layout->addLayout(presetRow);
    layout->addLayout(bands);
    layout->addWidget(gainBox);
    layout->addWidget(close, 0, Qt::AlignRight);

    connect(启用, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) equaliser_.SetOn(on);
    });
    // activated is raised only by the user, not by setCurrentIndex. Refresh afterwards shows the
    // chosen preset's gains.
    connect(预设, &QComboBox::activated, this, [this](int index) {
        if (refreshing_ || index < 0) return;
        equaliser_.ChoosePreset(预设->itemText(index).toStdString());
        Refresh();
    });
    connect(保存预设, &QPushButton::clicked, this, [this] {
        // When SavePreset returns false, the typed name stays in the field for the user to change.
        if (!equaliser_.SavePreset(预设名称->text().toStdString())) return;
        预设名称->clear();
        Refresh();
    });
    connect(删除预设, &QPushButton::clicked, this, [this] {
        // Deletes the preset named by the shown text. ShowPresets enables the button only when
        // IsUserPreset holds for presetName.
        equaliser_.DeletePreset(预设->currentText().toStdString());
        Refresh();
    });
    // Each of the three controls sends the whole setting, rebuilt from all three widgets' current
    // states.
    connect(回放增益, &QComboBox::activated, this, [this] { SetReplayGain(); });
    connect(无增益, &QDoubleSpinBox::valueChanged, this, [this] { SetReplayGain(); });
    connect(防削波, &QCheckBox::toggled, this, [this] { SetReplayGain(); });
    Refresh();
}

void EqualiserWindow::Refresh() {
    // Held up for the whole refresh, so every valueChanged and toggled handler skips writing back.
    refreshing_ = true;
    const Equalisation& now = equaliser_.current();
    启用->setChecked(now.on);
    前置放大->setValue(static_cast<int>(std::lround(now.preampDb)));
    for (size_t i = 0; i < 频段.size(); ++i)
        频段[i]->setValue(static_cast<int>(std::lround(now.gainsDb[i])));
    // The labels are set explicitly because setValue emits valueChanged only on a change. A model
    // value equal to the slider's starting value would otherwise leave a label empty.
    for (QSlider* slider : 频段) ShowSliderValue(slider);
    ShowSliderValue(前置放大);
    ShowPresets();
    const ReplayGainSetting& gain = replayGain_.current();
    回放增益->setCurrentIndex(static_cast<int>(gain.mode));
    // 无增益's valueChanged fires here too, and SetReplayGain returns early because refreshing_ is
    // set.
    无增益->setValue(gain.untaggedDb);
    防削波->setChecked(gain.preventClipping);
    refreshing_ = false;
}

// The value beside the slider, and the same words for a screen reader, which reads the
// description after the name and the value.
void EqualiserWindow::ShowSliderValue(QSlider* slider) {
    const QString text = DecibelText(slider->value());
    if (auto* label = findChild<QLabel*>(slider->objectName() + "值")) label->setText(text);
    slider->setAccessibleDescription(text);
    // The tooltip joins the name and the value, for example "1 kHz +3 dB".
    slider->setToolTip(slider->accessibleName() + " " + text);
}

// The presets, the one the bands were set from shown; only the user's own can be deleted.
void EqualiserWindow::ShowPresets() {
    // The flag is restored rather than cleared, because Refresh calls this while already
    // refreshing. Clearing it would let Refresh's later steps write back.
    const bool was = refreshing_;
    refreshing_ = true;
    // clear and addItem move the current index; with refreshing_ set, nothing reacts to that.
    预设->clear();
    for (const std::string& name : equaliser_.PresetNames())
        预设->addItem(QString::fromStdString(name));
    // An empty presetName means the bands follow no preset, so an extra entry is appended and
    // chosen.
    if (equaliser_.presetName().empty()) {
        预设->addItem(QString::fromUtf8("自定义"));
        预设->setCurrentIndex(预设->count() - 1);
    } else {
        预设->setCurrentText(QString::fromStdString(equaliser_.presetName()));
    }
    删除预设->setEnabled(equaliser_.IsUserPreset(equaliser_.presetName()));
    refreshing_ = was;
}

void EqualiserWindow::SetReplayGain() {
    if (refreshing_) return;
    // Every index other than 0 or 2 is taken as Track.
    const int mode = 回放增益->currentIndex();
    replayGain_.Set({mode == 0   ? ReplayGainMode::Off
                     : mode == 2 ? ReplayGainMode::Album
                                 : ReplayGainMode::Track,
                     无增益->value(), 防削波->isChecked()});
}

EqualiserView::EqualiserView(MainWindow& window, Equaliser& equaliser, ReplayGain& replayGain)
    : mainWindow_(window), equaliser_(equaliser), replayGain_(replayGain) {}

EqualiserView::~EqualiserView() = default;

void EqualiserView::OpenEqualiser() {
    // The dialog is made once and kept, so windowMade runs only on the first open.
    if (!window_) {
        window_ = std::make_unique<EqualiserWindow>(equaliser_, replayGain_, &mainWindow_);
        if (windowMade) windowMade(*window_);
    }
    // The models may have changed while the dialog was hidden, so every open shows their current
    // values.
    window_->Refresh();
    ShowWithKeyboard(*window_);
}
