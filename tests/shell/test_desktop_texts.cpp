/*
 * Checks three desktop-facing parts of the shell: that stock dialog buttons read in Chinese once
 * the Qt Chinese translations are installed, where DialogFolders starts open and save dialogs, and
 * that the program's icon offers the usual sizes. initTestCase must run first. It points HOME and
 * XDG_CONFIG_HOME at a temporary directory, writes user-dirs.dirs naming a music and a download
 * folder there, and installs the translations. Every later case depends on that environment, and
 * the temporary home lasts as long as the test object.
 */
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "shell/app_icon.h"
#include "shell/dialog_folders.h"
#include "shell/qt_translations.h"
#include "support/files.h"

class TestDesktopTexts : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void speaksChineseInStockButtons_data();
    void speaksChineseInStockButtons();
    void startsDialogsInUserFolders_data();
    void startsDialogsInUserFolders();
    void hasIconAtEverySize();

  private:
    // Its path replaces %HOME% in the expected start paths, since it is only known at run time.
    QTemporaryDir home_;
};

// A home whose XDG user folders are named in user-dirs.dirs, as xdg-user-dirs writes them.
void TestDesktopTexts::initTestCase() {
    QVERIFY(home_.isValid());
    // The user-dirs.dirs entries are written relative to $HOME, so HOME must name the temporary
    // directory for them to resolve inside it.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
    QVERIFY(QDir(home_.path()).mkpath(".config"));
    QVERIFY(QDir(home_.path()).mkpath("音乐"));
    QVERIFY(QDir(home_.path()).mkpath("下载"));
    WriteFile((home_.path() + "/.config/user-dirs.dirs").toStdString(),
              "XDG_MUSIC_DIR=\"$HOME/音乐\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    // This runs before any data row builds a QDialogButtonBox, so each stock button below is made
    // with the Chinese texts already installed.
    QVERIFY(InstallQtChineseTexts(this));
}

void TestDesktopTexts::speaksChineseInStockButtons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("ok") << int(QDialogButtonBox::Ok) << "确定";
    QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << "取消";
    QTest::newRow("save") << int(QDialogButtonBox::Save) << "保存";
    QTest::newRow("open") << int(QDialogButtonBox::Open) << "打开";
}

void TestDesktopTexts::speaksChineseInStockButtons() {
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto standard = QDialogButtonBox::StandardButton(button);
    QDialogButtonBox box(standard);
    // Drops '&' mnemonic markers and everything from the first '(' on. For example, "保存(&S)"
    // becomes "保存(S)" and then "保存".
    QCOMPARE(box.button(standard)->text().remove('&').section('(', 0, 0), text);
}

void TestDesktopTexts::startsDialogsInUserFolders_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("earlier");  // a choice made before, of the same kind
    QTest::addColumn<QString>("start");

    // These are kept as ints so that the rows match the int "kind" column.
    const int open = CommonDialog::Open, save = CommonDialog::Save;
    // With no earlier choice, open starts in the music folder and save starts in downloads with
    // the file name appended. An earlier choice of the same kind replaces that folder with the
    // choice's directory, and a file name that is already a path comes back unchanged.
    QTest::newRow("open: music folder") << open << ""
                                        << ""
                                        << "%HOME%/音乐";
    QTest::newRow("save: downloads folder") << save << "歌.mp3"
                                            << ""
                                            << "%HOME%/下载/歌.mp3";
    QTest::newRow("open after a choice") << open << ""
                                         << "/srv/songs/a.mp3"
                                         << "/srv/songs";
    QTest::newRow("save after a choice") << save << "歌.mp3"
                                         << "/tmp/x/b.mp3"
                                         << "/tmp/x/歌.mp3";
    QTest::newRow("a path is kept") << open << "/srv/songs/a.mp3"
                                    << ""
                                    << "/srv/songs/a.mp3";
}

void TestDesktopTexts::startsDialogsInUserFolders() {
    QFETCH(int, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, earlier);
    QFETCH(QString, start);
    start.replace("%HOME%", home_.path());

    DialogFolders folders;
    const auto other = kind == CommonDialog::Open ? CommonDialog::Save : CommonDialog::Open;
    folders.Remember(other, "/elsewhere/c.mp3");  // the other kind's choice does not count
    // Only rows that have an earlier choice remember one, so the others test the XDG defaults.
    if (!earlier.isEmpty()) folders.Remember(CommonDialog::Kind(kind), earlier);
    CommonDialog dialog;
    dialog.kind = CommonDialog::Kind(kind);
    dialog.fileName = fileName.toStdString();
    QCOMPARE(folders.StartPath(dialog), start);
}

void TestDesktopTexts::hasIconAtEverySize() {
    const QList<QSize> sizes = TamboroIcon().availableSizes();
    // The size is the failure message, so a failure names the missing size.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    // availableSizes only lists sizes, so this also checks that a 48-pixel pixmap actually
    // renders.
    QVERIFY(!TamboroIcon().pixmap(48).toImage().isNull());
}

QTEST_MAIN(TestDesktopTexts)
#include "test_desktop_texts.moc"
