#include "ui/accessible_controls.h"

#include <QAccessibleWidget>
#include <QAction>

#include "ui/accessible_menu_item.h"
#include "ui/announcer.h"
#include "ui/main_window.h"
#include "ui/seek_line.h"

namespace {

// The program's labels: static text, or a push button whose press action does what a click does
// for the labels that act as buttons. Decided at each question, as the interface may be created
// while the label is still being built.
class LabelAccessible : public QAccessibleWidget {
  public:
    explicit LabelAccessible(MouseLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        if (label()->isRule()) return QAccessible::Separator;
        return label()->actsAsButton() ? QAccessible::Button : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        if (label()->isRule()) return {};
        if (t == QAccessible::Name && label()->accessibleName().isEmpty()) return label()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        if (!label()->actsAsButton()) return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && label()->actsAsButton())
            label()->press();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    MouseLabel* label() const { return static_cast<MouseLabel*>(widget()); }
};

// A control that assistive tools see as a slider from 0 to 100.
class PercentSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit PercentSliderAccessible(QWidget* control)
        : QAccessibleWidget(control, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }
};

// The seek line is a slider over the part played, in percent; setting its value seeks.
class SeekLineAccessible : public PercentSliderAccessible {
  public:
    explicit SeekLineAccessible(SeekLine* line) : PercentSliderAccessible(line) {}

    QVariant currentValue() const override { return line()->fraction() * 100.0; }
    void setCurrentValue(const QVariant& value) override {
        line()->seekToFraction(value.toDouble() / 100.0);
    }

  private:
    SeekLine* line() const { return static_cast<SeekLine*>(widget()); }
};

// The volume knob is a slider over the volume it stands for, in percent; setting its value asks
// for that volume.
class KnobAccessible : public PercentSliderAccessible {
  public:
    explicit KnobAccessible(KnobButton* knob) : PercentSliderAccessible(knob) {}

    QVariant currentValue() const override { return knob()->value(); }
    void setCurrentValue(const QVariant& value) override {
        emit knob()->valueRequested(value.toDouble());
    }

  private:
    KnobButton* knob() const { return static_cast<KnobButton*>(widget()); }
};

// What the announcer last told, as a notification.
class AnnouncerAccessible : public QAccessibleWidget {
  public:
    explicit AnnouncerAccessible(Announcer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<Announcer*>(widget())->message();
        return QAccessibleWidget::text(t);
    }
};

// The main window is a frame under its title. The stop button hidden under the stop picture
// button is left out: it does nothing, and would be a second "停止".
class WindowAccessible : public QAccessibleWidget {
  public:
    explicit WindowAccessible(MainWindow* window)
        : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int index) const override { return Children().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return Children().indexOf(const_cast<QAccessibleInterface*>(child));
    }

  private:
    QList<QAccessibleInterface*> Children() const {
        QList<QAccessibleInterface*> children;
        const QObject* hidden = static_cast<MainWindow*>(widget())->停止按钮;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            if (QAccessibleInterface* c = QAccessibleWidget::child(i); c && c->object() != hidden)
                children.append(c);
        return children;
    }
};

QAccessibleInterface* ControlFactory(const QString& className, QObject* object) {
    if (auto* window = qobject_cast<MainWindow*>(object); window && className == "MainWindow")
        return new WindowAccessible(window);
    if (auto* knob = qobject_cast<KnobButton*>(object); knob && className == "KnobButton")
        return new KnobAccessible(knob);
    if (auto* label = qobject_cast<MouseLabel*>(object); label && className == "MouseLabel")
        return new LabelAccessible(label);
    if (auto* line = qobject_cast<SeekLine*>(object); line && className == "SeekLine")
        return new SeekLineAccessible(line);
    if (auto* announcer = qobject_cast<Announcer*>(object); announcer && className == "Announcer")
        return new AnnouncerAccessible(announcer);
    if (auto* action = qobject_cast<QAction*>(object); action && className == "QAction")
        return MenuItemInterface(action);
    return nullptr;
}

struct Description {
    QWidget* control;
    const char* name;
    const char* description;
    const char* tooltip;  // null: none
};

}  // namespace

void InstallAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(ControlFactory);
        return true;
    }();
    (void)installed;
}

void DescribeControls(MainWindow& w) {
    for (MouseLabel* label :
         {static_cast<MouseLabel*>(w.搜索透明标签), static_cast<MouseLabel*>(w.刷新透明标签),
          static_cast<MouseLabel*>(w.下载透明标签), static_cast<MouseLabel*>(w.停止下载标签)})
        label->setActsAsButton(true);
    // The download and library status line: its news is told whatever has the focus.
    w.下载提示透明标签->setAnnounced(true);
    const Description descriptions[] = {
        {w.打开图形按钮, "打开", "打开本地音乐文件", "打开本地音乐文件 (Ctrl+O)"},
        {w.音量拖动, "音量", "系统音量旋钮:拖动或滚动鼠标滚轮调节",
         "系统音量:拖动或滚动滚轮调节 (Ctrl+上/Ctrl+下)"},
        {w.图形按钮6, "静音", "打开或关闭系统静音", "静音"},
        {w.暂停图形按钮, "播放/暂停", "播放或暂停当前歌曲", "播放/暂停 (空格)"},
        {w.停止图形按钮, "停止", "停止播放", "停止播放"},
        {w.图形按钮1, "热门关键字", "打开热门关键字列表", "热门关键字"},
        {w.关键字框, "热门关键字列表", "选择一个热门关键字搜索", nullptr},
        {w.小化图形按钮, "最小化", "最小化窗口", "最小化"},
        {w.大化图形按钮, "最大化", "窗口大小固定,此按钮不起作用", "最大化"},
        {w.关闭图形按钮, "关闭", "退出 Tamboro", "关闭 (Ctrl+Q)"},
        {w.搜索框, "搜索内容", "输入歌名或歌手,按回车搜索 (Ctrl+F)", nullptr},
        {w.搜索透明标签, "搜索", "按歌名或歌手搜索歌曲", nullptr},
        {w.刷新透明标签, "刷新", "重新载入歌曲榜单", nullptr},
        {w.下载透明标签, "开始下载", "下载选中的歌曲 (Ctrl+D)", nullptr},
        {w.停止下载标签, "停止下载", "停止正在进行的下载", nullptr},
        {w.播放进度条, "播放进度", "当前歌曲的播放位置;点击或拖动跳转 (Ctrl+左/Ctrl+右)",
         "播放进度:点击或拖动跳转 (Ctrl+左/Ctrl+右)"},
        {w.播放列表框, "歌曲列表", "搜索结果或榜单中的歌曲;按回车播放选中的歌曲", nullptr},
    };
    for (const Description& d : descriptions) {
        d.control->setAccessibleName(QString::fromUtf8(d.name));
        d.control->setAccessibleDescription(QString::fromUtf8(d.description));
        if (d.tooltip) d.control->setToolTip(QString::fromUtf8(d.tooltip));
    }
}
