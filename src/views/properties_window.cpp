/*
 * Builds the fixed-layout file properties dialog, fills it from the current media item and the
 * track's tags, and opens it modally from PropertiesView. MakeLabel places each label at fixed
 * pixel positions, and FillPropertiesWindow runs once in the constructor, so the dialog shows the
 * state at the moment it opened. When a source is given, the address line shows the source's
 * displayed form of the media's source URL.
 */
#include "views/properties_window.h"

#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "catalogue/catalogue_source.h"
#include "playback/file_tags.h"
#include "state/app_state.h"
#include "ui/controls.h"

namespace {

constexpr int kGrey = 0x808080;
constexpr int kBlack = 0x000000;

// Creates a left-aligned TransparentLabel with the given caption and colour at geometry l, t, w,
// h, under the given object name.
TransparentLabel* MakeLabel(QWidget* parent, const char* name, int l, int t, int w, int h,
                            const std::string& caption, int color) {
    auto* label = new TransparentLabel(parent, caption, color, Qt::AlignLeft);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(l, t, w, h);
    return label;
}

}  // namespace

PropertiesWindow::PropertiesWindow(AppState& state, TrackInfo track, QWidget* parent,
                                   const CatalogueSource* source)
    : QDialog(parent), state_(state), track_(std::move(track)), source_(source) {
    setObjectName("PropertiesWindow");
    setWindowTitle(QString::fromUtf8("文件属性"));
    setFixedSize(384, 207);
    move(50, 50);
    // A row of 59 underscores, used as the caption of the two separator labels that setRule marks
    // as rules.
    const std::string rule(59, '_');
    透明标签3 = MakeLabel(this, "透明标签3", 16, 5, 344, 24, "无", kGrey);
    透明标签1 = MakeLabel(this, "透明标签1", 16, 24, 346, 12, rule, kBlack);
    透明标签4 = MakeLabel(this, "透明标签4", 16, 40, 200, 24, "文件类型 :", kGrey);
    透明标签5 = MakeLabel(this, "透明标签5", 16, 64, 200, 24, "文件大小 :", kGrey);
    透明标签6 = MakeLabel(this, "透明标签6", 16, 88, 200, 24, "媒体时间 :", kGrey);
    歌名标签 = MakeLabel(this, "歌名标签", 216, 40, 146, 24, "歌名 :", kGrey);
    歌手标签 = MakeLabel(this, "歌手标签", 216, 64, 146, 24, "歌手 :", kGrey);
    专辑标签 = MakeLabel(this, "专辑标签", 216, 88, 146, 24, "专辑 :", kGrey);
    透明标签2 = MakeLabel(this, "透明标签2", 16, 106, 346, 12, rule, kBlack);
    透明标签9 = MakeLabel(this, "透明标签9", 16, 124, 64, 24, "文件路径 :", kGrey);
    地址编辑框 = new QLineEdit(this);
    地址编辑框->setObjectName("地址编辑框");
    地址编辑框->setGeometry(80, 126, 282, 20);
    地址编辑框->setReadOnly(true);
    // A line edit cuts text at 32767 characters by default; the address is shown whole.
    地址编辑框->setMaxLength(std::numeric_limits<int>::max());
    地址编辑框->setAccessibleName(QString::fromUtf8("文件路径"));
    for (TransparentLabel* rule : {透明标签1, 透明标签2}) rule->setRule(true);
    按钮1 = new QPushButton(QString::fromUtf8("确定"), this);
    按钮1->setObjectName("按钮1");
    按钮1->setGeometry(300, 152, 65, 24);
    connect(按钮1, &QPushButton::clicked, this, &PropertiesWindow::ClosePropertiesWindow);
    FillPropertiesWindow();
}

void PropertiesWindow::FillPropertiesWindow() {
    const auto info = [this](const char* name) {
        // With no current media every item reads as empty, so the labels show their captions with
        // nothing after them.
        return state_.currentMedia ? state_.currentMedia->getItemInfo(name) : std::string();
    };
    const std::string duration = state_.currentMedia ? state_.currentMedia->durationString() : "";
    // The heading joins the now-playing title and the file type with a dot, so with no media it
    // ends in a bare dot.
    透明标签3->setCaption(state_.nowPlayingTitle + "." + info("FileType"));
    透明标签4->setCaption("文件类型 : " + info("FileType"));
    透明标签5->setCaption("文件大小 : " + info("FileSize") + " Bytes");
    透明标签6->setCaption("媒体时间 : " + duration);
    歌名标签->setCaption("歌名 : " + track_.title);
    歌手标签->setCaption("歌手 : " + track_.artist);
    专辑标签->setCaption("专辑 : " + track_.album);
    const std::string address = info("SourceURL");
    // Without a source the raw SourceURL is shown.
    地址编辑框->setText(QString::fromStdString(source_ ? source_->ShownAddress(address) : address));
}

void PropertiesWindow::ClosePropertiesWindow() {
    done(QDialog::Accepted);
}

void PropertiesView::OpenPropertiesWindow() {
    TrackInfo track = nowPlaying_.Current();
    // A song of the user's own music, played from the catalogue service, has its file's tags.
    const std::string url =
        state_.currentMedia ? state_.currentMedia->getItemInfo("SourceURL") : "";
    // Example: a URL that the source displays as a local path but that is not a local path itself
    // is a song of the user's own music served by the catalogue; only then, and only when the
    // album is empty, the file's tags supply it.
    const std::string path = NowPlaying::LocalPath(source_.ShownAddress(url));
    if (track.album.empty() && !path.empty() && NowPlaying::LocalPath(url).empty())
        track.album = ReadFileTags(path).album;
    // Made on the stack with no parent, the dialog is destroyed when this method returns.
    PropertiesWindow window(state_, std::move(track), nullptr, &source_);
    runModal(window);
}
