/*
 * Tests PropertiesWindow, the dialog built from an AppState that describes the current medium. It
 * checks the fixed layout of twelve controls and the texts filled in from the player's FileType,
 * FileSize, SourceURL and duration. It also checks how 属性项 opens the dialog through the app. Tests
 * using AppHarness replace properties.runModal with a lambda that reads the texts and clicks 按钮1,
 * so no real modal loop runs. The player's Playing, Paused and Stopped reports decide whether the
 * menu item acts. Two tests use real audio files, one played by MpvPlayer and one carrying tags.
 */
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "playback/mpv_player.h"
#include "support/app_harness.h"
#include "support/audio_files.h"
#include "support/env_override.h"
#include "support/files.h"
#include "support/tagged_audio.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The five values compared: the captions of 透明标签3 to 透明标签6 and the text of 地址编辑框, in the order
// Read fills them.
struct Texts {
    QString name, type, size, duration, address;
};

Texts Read(const PropertiesWindow& w) {
    return {Q(w.透明标签3->caption()), Q(w.透明标签4->caption()), Q(w.透明标签5->caption()),
            Q(w.透明标签6->caption()), w.地址编辑框->text()};
}

void VerifyTexts(const Texts& actual, const Texts& expected) {
    QCOMPARE(actual.name, expected.name);
    QCOMPARE(actual.type, expected.type);
    QCOMPARE(actual.size, expected.size);
    QCOMPARE(actual.duration, expected.duration);
    QCOMPARE(actual.address, expected.address);
}

}  // namespace

class TestPropertiesWindow : public QObject {
    Q_OBJECT
  private slots:
    void laysOutItsControls_data();
    void laysOutItsControls();
    void fillsFromTheCurrentMedium_data();
    void fillsFromTheCurrentMedium();
    void menuItemOpensAndButtonCloses();
    void describesARealMedium();
    void showsAFilesTagsBesideItsName();
};

void TestPropertiesWindow::laysOutItsControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("color");     // -1: not a label
    QTest::addColumn<QString>("text");  // null: written by the fill
    // Both rules are 59 underscores in black; every other label is grey, 0x808080.
    const QString rule(59, '_');
    const int grey = 0x808080, black = 0;
    // Geometry is in window coordinates. The left column starts at x 16 and the tag labels at x
    // 216, each line is 24 high, and the two rules sit at y 24 and 106.
    QTest::newRow("name line") << "透明标签3"
                               << "TransparentLabel" << QRect(16, 5, 344, 24) << grey << QString();
    QTest::newRow("upper rule") << "透明标签1"
                                << "TransparentLabel" << QRect(16, 24, 346, 12) << black << rule;
    QTest::newRow("type line") << "透明标签4"
                               << "TransparentLabel" << QRect(16, 40, 200, 24) << grey << QString();
    QTest::newRow("size line") << "透明标签5"
                               << "TransparentLabel" << QRect(16, 64, 200, 24) << grey << QString();
    QTest::newRow("duration line")
        << "透明标签6"
        << "TransparentLabel" << QRect(16, 88, 200, 24) << grey << QString();
    QTest::newRow("title line") << "歌名标签"
                                << "TransparentLabel" << QRect(216, 40, 146, 24) << grey
                                << QString();
    QTest::newRow("singer line") << "歌手标签"
                                 << "TransparentLabel" << QRect(216, 64, 146, 24) << grey
                                 << QString();
    QTest::newRow("album line") << "专辑标签"
                                << "TransparentLabel" << QRect(216, 88, 146, 24) << grey
                                << QString();
    QTest::newRow("lower rule") << "透明标签2"
                                << "TransparentLabel" << QRect(16, 106, 346, 12) << black << rule;
    QTest::newRow("address caption")
        << "透明标签9"
        << "TransparentLabel" << QRect(16, 124, 64, 24) << grey << QString("文件路径 :");
    QTest::newRow("address box") << "地址编辑框"
                                 << "QLineEdit" << QRect(80, 126, 282, 20) << -1 << QString();
    QTest::newRow("button") << "按钮1"
                            << "QPushButton" << QRect(300, 152, 65, 24) << -1 << QString("确定");
}

void TestPropertiesWindow::laysOutItsControls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(int, color);
    QFETCH(QString, text);
    AppState state;
    PropertiesWindow window(state);
    QCOMPARE(window.windowTitle(), QString("文件属性"));
    QCOMPARE(window.size(), QSize(384, 207));
    // Twelve direct children, the same number as the rows in the table, so an added or removed
    // control fails here even when every named row still passes.
    QCOMPARE(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 12);

    QWidget* control = window.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(QString(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), geometry);
    // Colour and caption are checked only for labels. A null text marks a caption the fill writes,
    // which depends on the medium.
    if (auto* label = qobject_cast<TransparentLabel*>(control)) {
        QCOMPARE(label->textColor(), color);
        if (!text.isNull()) QCOMPARE(Q(label->caption()), text);
    }
    // Only the button's text is compared here; the line edit matches neither cast, so its null
    // text is never checked.
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
}

void TestPropertiesWindow::fillsFromTheCurrentMedium_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hasMedium");
    // About 40 000 characters with percent escapes and a query: the address box must show it
    // unchanged, neither cut short nor decoded.
    const QString longAddress =
        "http://127.0.0.1:1/m/" + QString(40000, 'a') + "/%E6%AD%8C.mp3?x=1&y=2";
    QTest::newRow("listed song") << "A - B"
                                 << "mp3"
                                 << "512"
                                 << "03:25"
                                 << "http://127.0.0.1:1/m/1/song.mp3" << true;
    QTest::newRow("long address") << "A - B"
                                  << "mp3"
                                  << "4096"
                                  << "1:02:03" << longAddress << true;
    // With every attribute empty the name line is a lone "." and the size line still ends in "
    // Bytes".
    QTest::newRow("nothing known") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "" << true;
    // No current medium at all gives the same texts as a medium whose attributes are all empty.
    QTest::newRow("never played") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "" << false;
}

void TestPropertiesWindow::fillsFromTheCurrentMedium() {
    QFETCH(QString, title);
    QFETCH(QString, type);
    QFETCH(QString, size);
    QFETCH(QString, duration);
    QFETCH(QString, address);
    QFETCH(bool, hasMedium);
    FakePlayer player;
    player.info = {{"FileType", type.toStdString()},
                   {"FileSize", size.toStdString()},
                   {"SourceURL", address.toStdString()}};
    player.duration = duration.toStdString();
    AppState state;
    state.nowPlayingTitle = title.toStdString();
    // currentMedia is taken from the player only when hasMedium is set; otherwise the window sees
    // the default value.
    if (hasMedium) state.currentMedia = ObtainCurrentMedia(player);
    PropertiesWindow window(state);
    // The prefixes stay when an attribute is empty.
    VerifyTexts(Read(window), {title + "." + type, "文件类型 : " + type,
                               "文件大小 : " + size + " Bytes", "媒体时间 : " + duration, address});
}

void TestPropertiesWindow::menuItemOpensAndButtonCloses() {
    AppHarness h;
    h.app->OnMainWindowCreated();
    MainWindow& w = h.window();
    int opened = 0;
    Texts seen;
    bool closed = false;
    // The lambda replaces the modal run, so the test can inspect the filled window and click 按钮1,
    // which must end the dialog as Accepted.
    h.app->properties.runModal = [&](PropertiesWindow& window) {
        ++opened;
        seen = Read(window);
        QTest::mouseClick(window.按钮1, Qt::LeftButton);
        closed = window.result() == QDialog::Accepted;
    };

    // Disabled until something plays.
    w.属性项->choose();
    QCOMPARE(opened, 0);

    h.state().nowPlayingTitle = "A - B";
    h.player.info = {{"FileType", "mp3"}, {"FileSize", "512"}, {"SourceURL", "http://h/a.mp3"}};
    h.player.duration = "03:25";
    // Reporting Playing is what makes the menu item act; the title and player values set before it
    // are what the window shows.
    h.player.report(Playing);
    w.属性项->choose();
    QCOMPARE(opened, 1);
    QVERIFY(closed);
    VerifyTexts(seen, {"A - B.mp3", "文件类型 : mp3", "文件大小 : 512 Bytes", "媒体时间 : 03:25",
                       "http://h/a.mp3"});

    // A fresh window describes the medium of the moment.
    h.state().nowPlayingTitle = "C - D";
    h.player.info = {{"FileType", "wma"}, {"FileSize", "9"}, {"SourceURL", "/m/d.wma"}};
    h.player.duration = "00:09";
    // After the player's values change, Paused followed by Playing makes the next window show the
    // new medium, as the second check proves.
    h.player.report(Paused);
    h.player.report(Playing);
    w.属性项->choose();
    QCOMPARE(opened, 2);
    VerifyTexts(seen, {"C - D.wma", "文件类型 : wma", "文件大小 : 9 Bytes", "媒体时间 : 00:09",
                       "/m/d.wma"});

    // After Stopped the menu item opens nothing, so opened stays at 2.
    h.player.report(Stopped);
    w.属性项->choose();
    QCOMPARE(opened, 2);
}

void TestPropertiesWindow::describesARealMedium() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("tone.wav").toStdString();
    WriteFile(path, MakeSineWav(3.5));
    MpvPlayer player("null");
    // A real MpvPlayer runs inside the harness, so the values come from the file actually played.
    AppHarness h(&player);
    h.app->OnMainWindowCreated();
    // Queues the answer the open dialog gives when 打开图形按钮 is clicked: accepted, with the temporary
    // file's path.
    h.dialogs.answers.push_back({true, path});
    h.window().打开图形按钮->click();
    // Polls up to 10 s for playback to start before asking for properties.
    QTRY_COMPARE_WITH_TIMEOUT(player.playState(), int(Playing), 10000);

    Texts seen;
    h.app->properties.runModal = [&](PropertiesWindow& window) {
        seen = Read(window);
        QTest::mouseClick(window.按钮1, Qt::LeftButton);
    };
    h.window().属性项->choose();
    const QString size = QString::number(QFileInfo(QString::fromStdString(path)).size());
    // The 3.5 s tone shows as 00:03, so the duration drops the part-second, and the size is the
    // file's real byte count.
    VerifyTexts(seen, {"tone.wav", "文件类型 : wav", "文件大小 : " + size + " Bytes",
                       "媒体时间 : 00:03", Q(path)});
}

// The name line keeps the file's name; the tags stand beside type, size and duration.
void TestPropertiesWindow::showsAFilesTagsBesideItsName() {
    QTemporaryDir dir, cache;
    // Points XDG_CACHE_HOME at a fresh temporary folder for this test.
    const EnvOverride cacheHome("XDG_CACHE_HOME", cache.path().toUtf8());
    const std::string path = dir.filePath("夜曲.mp3").toStdString();
    // One second of audio carrying a title, a singer, an album and a cover.
    QVERIFY(WriteTaggedAudio(path, 1.0, {"星光小路", "林雨", "夜行", "cover"}));
    AppHarness h;
    h.app->OnMainWindowCreated();
    h.player.url = path;
    // No tag values are given to the player; the tag labels must get them from the file at
    // player.url.
    h.player.info = {{"FileType", "mp3"}, {"SourceURL", path}};
    h.state().nowPlayingTitle = "夜曲";
    h.player.report(Playing);
    QStringList seen;
    h.app->properties.runModal = [&](PropertiesWindow& w) {
        seen = {Q(w.透明标签3->caption()), Q(w.歌名标签->caption()), Q(w.歌手标签->caption()),
                Q(w.专辑标签->caption())};
    };
    h.window().属性项->choose();
    // The name line is nowPlayingTitle plus the type, while each tag label puts its prefix before
    // the value read from the file.
    QCOMPARE(seen, (QStringList{"夜曲.mp3", "歌名 : 星光小路", "歌手 : 林雨", "专辑 : 夜行"}));
}

QTEST_MAIN(TestPropertiesWindow)
#include "test_properties_window.moc"
