// The window of 曲库来源, shown without its modal loop and driven as a user would, the folder
// chooser (modal) faked.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <deque>
#include <memory>
#include <optional>

#include "support/qtest_strings.h"
#include "ui/announcer.h"
#include "ui/server_settings_dialog.h"

namespace {
const std::string kSha = "c8e17515f546e479eec069698159e488f7828ebe5df9c781292fd5b0792cc0c7";
const std::string kPem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
}  // namespace

class TestServerSettingsDialog : public QObject {
    Q_OBJECT

    std::vector<ServerForm> tested;
    ServerDialogs::Done pending;
    // The folder chooser's answers, in order (nullopt: cancelled), and where it started.
    std::deque<std::optional<std::string>> chosenFolders;
    std::vector<std::string> chooserStarts;

    std::unique_ptr<ServerSettingsDialog> Open(const ServerForm& form) {
        tested.clear();
        auto dialog = std::make_unique<ServerSettingsDialog>(
            form,
            [this](const ServerForm& f, ServerDialogs::Done done) {
                tested.push_back(f);
                pending = std::move(done);
            },
            [this](const std::string& start) {
                chooserStarts.push_back(start);
                const auto answer = chosenFolders.front();
                chosenFolders.pop_front();
                return answer;
            });
        dialog->show();
        return dialog;
    }

    // Clicks the radio button on its circle: the row is wider than what takes the click.
    static void Pick(QRadioButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // The widgets Tab reaches from the first one, in order, once round.
    static QList<QWidget*> TabRound() {
        QList<QWidget*> seen;
        for (int i = 0; i < 40 && !seen.contains(QApplication::focusWidget()); ++i) {
            seen << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return seen;
    }

  private slots:
    // The saved choice is shown, the secret field starts empty; what the user types is read back.
    void showsAndReadsTheForm() {
        auto d = Open({"https://music.example", "林听雨", "", true, ""});
        QCOMPARE(d->地址框->text(), QString("https://music.example"));
        QCOMPARE(d->用户框->text(), QString("林听雨"));
        QVERIFY(d->密码框->text().isEmpty());
        QCOMPARE(d->密码框->echoMode(), QLineEdit::Password);
        QVERIFY(d->密钥选项->isChecked());
        QVERIFY(!d->信任证书选项->isVisible());
        QTest::keyClicks(d->地址框, "/sub ");
        d->密码框->setText("开门 p&ss");
        d->密钥选项->click();
        const ServerForm form = d->form();
        QCOMPARE(form.address, std::string("https://music.example/sub"));
        QCOMPARE(form.secret, std::string("开门 p&ss"));
        QVERIFY(!form.apiKey);
        QVERIFY(form.pinnedSha256.empty());
    }

    // The test runs on the form as it stands; its answer is shown as plain text when it comes.
    void testButtonShowsTheAnswer() {
        auto d = Open({"http://127.0.0.1:4040", "tamboro", "", false, ""});
        QTest::keyClicks(d->密码框, "pw");
        QTest::mouseClick(d->测试按钮, Qt::LeftButton);
        QCOMPARE(tested.size(), size_t(1));
        QCOMPARE(tested[0].secret, std::string("pw"));
        QVERIFY(!d->测试按钮->isEnabled());
        pending({false, "<b>Wrong</b> username or password.", ""});
        QVERIFY(d->测试按钮->isEnabled());
        QCOMPARE(d->测试结果标签->text(), QString("<b>Wrong</b> username or password."));
        QCOMPARE(d->测试结果标签->textFormat(), Qt::PlainText);
        QVERIFY(!d->信任证书选项->isVisible());
    }

    // A long answer is shown whole, wrapped within the window, and told to a screen reader.
    void longAnswerFitsAndIsTold() {
        auto d = Open({"https://music.example", "tamboro", "", false, ""});
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QTest::mouseClick(d->测试按钮, Qt::LeftButton);
        const QString answer =
            "无法连接服务器:https://music.example.org:4443/rest/ping.view?u=tamboro&v=1.16.1"
            "&c=tamboro&f=json 没有应答(连接超时),请检查地址、端口和网络,然后再试一次。";
        pending({false, answer.toStdString(), ""});
        QLabel* label = d->测试结果标签;
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(d->rect().contains(QRect(label->mapTo(d.get(), QPoint(0, 0)), label->size())));
        QCOMPARE(Announcer::Of(d.get()).message(), answer);
    }

    // A certificate in question is offered with its fingerprint; only a tick pins it, and hands
    // the certificate itself on to be kept.
    void untrustedCertificateOfferedThenPinned() {
        auto d = Open({"https://127.0.0.1:8443", "tamboro", "", false, ""});
        QTest::mouseClick(d->测试按钮, Qt::LeftButton);
        pending({false, "服务器的证书不受信任", kSha, kPem});
        QVERIFY(d->信任证书选项->isVisible());
        QVERIFY(!d->信任证书选项->isChecked());
        QVERIFY(d->信任证书选项->text().endsWith(FingerprintText(kSha)));
        QVERIFY(d->form().pinnedSha256.empty());
        QVERIFY(d->form().pinnedCertificate.empty());
        d->信任证书选项->click();
        QCOMPARE(d->form().pinnedSha256, kSha);
        QCOMPARE(d->form().pinnedCertificate, kPem);
        QTest::mouseClick(d->测试按钮, Qt::LeftButton);
        QCOMPARE(tested.back().pinnedSha256, kSha);
    }

    // A saved pin is shown ticked and can be withdrawn; a test it passes hands on the
    // certificate it took.
    void savedPinShownTicked() {
        auto d = Open({"https://127.0.0.1:8443", "tamboro", "", false, kSha});
        QVERIFY(d->信任证书选项->isVisible());
        QVERIFY(d->信任证书选项->isChecked());
        QCOMPARE(d->form().pinnedSha256, kSha);
        QVERIFY(d->form().pinnedCertificate.empty());
        QTest::mouseClick(d->测试按钮, Qt::LeftButton);
        pending({true, "连接成功", "", kPem});
        QCOMPARE(d->form().pinnedCertificate, kPem);
        d->信任证书选项->click();
        QVERIFY(d->form().pinnedSha256.empty());
    }

    // An answer that comes after the dialog closed goes nowhere.
    void answerAfterCloseIsDropped() {
        auto d = Open({"http://127.0.0.1:4040", "tamboro", "", false, ""});
        QTest::mouseClick(d->测试按钮, Qt::LeftButton);
        d.reset();
        pending({true, "连接成功", ""});
    }

    // The music folder or the server: only the chosen one's fields can be edited; the folder
    // chooser starts at the folder shown and a cancelled one changes nothing.
    void folderOrServer() {
        auto d = Open({"https://music.example", "林听雨", "", false, "", "", true, "/音乐"});
        QVERIFY(d->文件夹选项->isChecked());
        QCOMPARE(d->文件夹框->text(), QString("/音乐"));
        for (QWidget* w : std::initializer_list<QWidget*>{d->地址框, d->用户框, d->密码框,
                                                          d->密钥选项, d->测试按钮})
            QVERIFY(!w->isEnabled());
        chosenFolders = {std::string("/home/林/Songs"), std::nullopt};
        QTest::mouseClick(d->选择文件夹按钮, Qt::LeftButton);
        QCOMPARE(d->文件夹框->text(), QString("/home/林/Songs"));
        QTest::mouseClick(d->选择文件夹按钮, Qt::LeftButton);
        QCOMPARE(d->文件夹框->text(), QString("/home/林/Songs"));
        QCOMPARE(chooserStarts, (std::vector<std::string>{"/音乐", "/home/林/Songs"}));
        QVERIFY(d->form().useFolder);
        QCOMPARE(d->form().folder, std::string("/home/林/Songs"));

        Pick(d->服务器选项);
        QVERIFY(!d->form().useFolder);
        QVERIFY(!d->文件夹框->isEnabled() && !d->选择文件夹按钮->isEnabled());
        QVERIFY(d->地址框->isEnabled() && d->测试按钮->isEnabled());
        QCOMPARE(d->form().address, std::string("https://music.example"));
        // A test on its way keeps its button off, whatever is chosen meanwhile.
        QTest::mouseClick(d->测试按钮, Qt::LeftButton);
        Pick(d->文件夹选项);
        Pick(d->服务器选项);
        QVERIFY(!d->测试按钮->isEnabled());
        pending({true, "连接成功", ""});
        QVERIFY(d->测试按钮->isEnabled());
    }

    // Everything is reached from the keyboard: Tab goes round the fields of the chosen source
    // and the buttons, an arrow key or a mnemonic changes the source, Return confirms.
    void keyboardReachesEverything() {
        auto d = Open({"", "", "", false, "", "", true, "/音乐"});
        QApplication::setActiveWindow(d.get());
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        d->文件夹选项->setFocus();
        const QList<QWidget*> folderRound = TabRound();
        for (QWidget* w :
             std::initializer_list<QWidget*>{d->文件夹选项, d->文件夹框, d->选择文件夹按钮})
            QVERIFY2(folderRound.contains(w), qPrintable(w->objectName()));
        QVERIFY(!folderRound.contains(d->地址框));

        QTest::keyClick(d->文件夹选项, Qt::Key_Down);
        QVERIFY(d->服务器选项->isChecked());
        QVERIFY(d->服务器选项->hasFocus());
        const QList<QWidget*> serverRound = TabRound();
        for (QWidget* w : std::initializer_list<QWidget*>{d->服务器选项, d->地址框, d->用户框,
                                                          d->密码框, d->密钥选项, d->测试按钮})
            QVERIFY2(serverRound.contains(w), qPrintable(w->objectName()));
        QVERIFY(!serverRound.contains(d->文件夹框));

        // A mnemonic clicks the way a button pressed from the keyboard does: animated.
        QTest::keyClick(d.get(), Qt::Key_M, Qt::AltModifier);
        QTRY_VERIFY(d->文件夹选项->isChecked());
        QTest::keyClick(d.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(d->服务器选项->isChecked());
        QTest::keyClick(d.get(), Qt::Key_A, Qt::AltModifier);
        QVERIFY(d->地址框->hasFocus());
        QTest::keyClick(d->地址框, Qt::Key_Return);
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }

    void fingerprintText() {
        QCOMPARE(FingerprintText("0aff10"), QString("0A:FF:10"));
        QCOMPARE(FingerprintText(""), QString());
    }
};

QTEST_MAIN(TestServerSettingsDialog)
#include "test_server_settings_dialog.moc"
