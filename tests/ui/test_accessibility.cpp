// What a screen reader finds in the window, read through the same accessibility interfaces that
// the AT-SPI bridge reads: names, descriptions, roles, the press action of the labels that act as
// buttons, tooltips, and the Tab order spoken as names.

#include <QAccessible>
#include <QtTest>

#include "support/app_harness.h"
#include "ui/announcer.h"
#include "ui/controls.h"
#include "views/properties_window.h"

class TestAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

    MainWindow& w() { return h->window(); }

  private slots:
    void init() {
        h = std::make_unique<AppHarness>();
        h->fixture.setResponse("/mp3.htm", "<name>MoQi</name>");
        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        w().show();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        h->fixture.clearTargets();
    }
    void cleanup() { h.reset(); }

    void described_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tooltip");
        const auto row = [](const char* control, QAccessible::Role role, const char* name,
                            bool tooltip) {
            QTest::newRow(control)
                << QString::fromUtf8(control) << int(role) << QString::fromUtf8(name) << tooltip;
        };
        row("打开图形按钮", QAccessible::Button, "打开", true);
        row("音量拖动", QAccessible::Slider, "音量", true);
        row("图形按钮6", QAccessible::CheckBox, "静音", true);
        row("暂停图形按钮", QAccessible::CheckBox, "播放/暂停", true);
        row("停止图形按钮", QAccessible::Button, "停止", true);
        row("图形按钮1", QAccessible::Button, "热门关键字", true);
        row("小化图形按钮", QAccessible::Button, "最小化", true);
        row("大化图形按钮", QAccessible::Button, "最大化", true);
        row("关闭图形按钮", QAccessible::Button, "关闭", true);
        row("搜索透明标签", QAccessible::Button, "搜索", false);
        row("刷新透明标签", QAccessible::Button, "刷新", false);
        row("下载透明标签", QAccessible::Button, "开始下载", false);
        row("停止下载标签", QAccessible::Button, "停止下载", false);
        row("播放列表框", QAccessible::Tree, "歌曲列表", false);
        row("搜索框", QAccessible::EditableText, "搜索内容", false);
        row("播放进度条", QAccessible::Slider, "播放进度", true);
    }
    void described() {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, tooltip);
        QWidget* widget = w().findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(a && a->isValid());
        QCOMPARE(a->role(), QAccessible::Role(role));
        QCOMPARE(a->text(QAccessible::Name), name);
        QVERIFY(!a->text(QAccessible::Description).isEmpty());
        QCOMPARE(!widget->toolTip().isEmpty(), tooltip);
        // Two-state buttons are toggled, the others pressed.
        const QString action = role == QAccessible::CheckBox
                                   ? QAccessibleActionInterface::toggleAction()
                                   : QAccessibleActionInterface::pressAction();
        if (QAccessible::Role(role) == QAccessible::Button || role == QAccessible::CheckBox) {
            QVERIFY(a->actionInterface());
            QVERIFY(a->actionInterface()->actionNames().contains(action));
        }
    }

    // Pressing a label through the accessibility interface does what a click does.
    void pressLabel() {
        QAccessibleInterface* refresh = QAccessible::queryAccessibleInterface(w().刷新透明标签);
        refresh->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(h->fixture.targets().size(), size_t(2));
        QAccessibleInterface* search = QAccessible::queryAccessibleInterface(w().搜索透明标签);
        search->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!h->dialogs.messages.empty());
        QCOMPARE(QString::fromStdString(h->dialogs.messages.back().text),
                 QString("搜索内容不能为空."));
    }

    // The knob is a slider over the volume it sets, in percent: readable, and settable through the
    // knob's own mapping.
    void knobIsAVolumeSlider() {
        QAccessibleInterface* knob = QAccessible::queryAccessibleInterface(w().音量拖动);
        QAccessibleValueInterface* value = knob->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), 100.0);
        QCOMPARE(value->currentValue().toDouble(), 100 * 33050 / 65535.0);
        h->mixer.calls.clear();
        value->setCurrentValue(25.0);
        QCOMPARE(w().音量拖动->left(), -31);
        QCOMPARE(h->mixer.calls,
                 (std::vector<std::string>{"open 4", "volume 16053 16062", "finish 2"}));
        QCOMPARE(value->currentValue().toDouble(), 100 * 16053 / 65535.0);
    }

    // The window is a frame under its title; the stop button hidden under the stop picture
    // button is not a second "停止"; the list's column headers name its columns.
    void windowAndListRead() {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QString("音乐播放器"));
        QStringList stops;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            QVERIFY(child);
            QCOMPARE(window->indexOfChild(child), i);
            QVERIFY(child->object() != w().停止按钮);
            if (child->text(QAccessible::Name) == "停止") stops << child->object()->objectName();
        }
        QCOMPARE(stops, QStringList{"停止图形按钮"});

        const QAbstractItemModel* model = w().播放列表框->model();
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c)
            headers << model->headerData(c, Qt::Horizontal).toString();
        // Rows hold the number, the singer and the title.
        QCOMPARE(headers, (QStringList{"序号", "歌手", "歌名"}));
    }

    // A row's song cell reads as singer and title; a row without a singer as its title alone.
    void songCellRead_data() {
        QTest::addColumn<QString>("singer");
        QTest::addColumn<QString>("heard");
        QTest::newRow("with a singer") << "歌手甲"
                                       << "歌手甲 - 第一首";
        QTest::newRow("without a singer") << ""
                                          << "第一首";
    }
    void songCellRead() {
        QFETCH(QString, singer);
        QFETCH(QString, heard);
        ResultList& list = *w().播放列表框;
        const int row = list.insertRow();
        list.setCellText(row, 0, "1");
        list.setCellText(row, 1, singer.toStdString());
        list.setCellText(row, 2, "第一首");
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(&list)->tableInterface();
        QVERIFY(table);
        // The view lays its rows out on the event loop.
        QTRY_VERIFY(table->cellAt(row, ResultModel::kSongColumn));
        QCOMPARE(table->cellAt(row, ResultModel::kSongColumn)->text(QAccessible::Name), heard);
    }

    // The properties window's rules are separators with nothing to read, and its path field
    // has a name.
    void propertiesWindowRead() {
        PropertiesWindow properties(h->state());
        for (TransparentLabel* rule : {properties.透明标签1, properties.透明标签2}) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(rule);
            QCOMPARE(a->role(), QAccessible::Separator);
            QCOMPARE(a->text(QAccessible::Name), QString());
        }
        QAccessibleInterface* path = QAccessible::queryAccessibleInterface(properties.地址编辑框);
        QCOMPARE(path->text(QAccessible::Name), QString("文件路径"));
    }

    // The status line's news is told as a notification, once a state: a count that only grows
    // is not told again. (That the notification reaches the bus is read in atspi_tree.)
    void statusNewsTold() {
        const QStringList lines{"正在建立曲库:已查看 0 个文件,找到 0 首歌曲",
                                "正在建立曲库:已查看 10 个文件,找到 2 首歌曲", "歌曲下载完毕",
                                "正在连接中...", "歌曲下载失败"};
        QStringList told;
        for (const QString& line : lines) {
            w().下载提示透明标签->setCaption(line.toStdString());
            told << Announcer::Of(&w()).message();
        }
        QCOMPARE(told, (QStringList{lines[0], lines[0], lines[2], lines[3], lines[4]}));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&Announcer::Of(&w()));
        QCOMPARE(a->role(), QAccessible::Notification);
        QCOMPARE(a->text(QAccessible::Name), lines[4]);
    }

    // Menu items that can be checked say so, checked or not; the chart family is a menu of its
    // own, holding the seventeen charts.
    void menuItemsRead() {
        w().开启连播->setChecked(true);
        w().随即播放->setChecked(false);
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w().隐藏菜单);
        QMap<QString, QAccessibleInterface*> items;
        for (int i = 0; i < menu->childCount(); ++i)
            items[menu->child(i)->text(QAccessible::Name)] = menu->child(i);
        QVERIFY(items["开启连播"]->state().checkable);
        QVERIFY(items["开启连播"]->state().checked);
        QVERIFY(items["随即播放"]->state().checkable);
        QVERIFY(!items["随即播放"]->state().checked);
        QVERIFY(!items["试听(P)"]->state().checkable);
        QCOMPARE(items["试听(P)"]->role(), QAccessible::MenuItem);
        QAccessibleInterface* charts = items["榜单家族"];
        QCOMPARE(charts->role(), QAccessible::ButtonMenu);
        QCOMPARE(charts->childCount(), 1);
        QCOMPARE(charts->child(0)->object(), w().榜单家族);
        QCOMPARE(charts->child(0)->childCount(), 17);
        QCOMPARE(charts->parent()->object(), w().隐藏菜单);
    }

    // Tab moves the reader's focus through the controls in reading order.
    void tabOrderSpoken() {
        w().搜索框->setFocus();
        QStringList spoken;
        for (int i = 0; i < 10; ++i) {
            QAccessibleInterface* a =
                QAccessible::queryAccessibleInterface(QApplication::focusWidget());
            QVERIFY(a->state().focused);
            spoken << a->text(QAccessible::Name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(spoken.join('|'), QString("搜索内容|搜索|刷新|开始下载|歌曲列表|播放/暂停|停止|"
                                           "静音|音量|打开"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
