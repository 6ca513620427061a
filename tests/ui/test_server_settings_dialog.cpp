// The window of 服务器设置, shown without its modal loop and driven as a user would.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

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

    std::unique_ptr<ServerSettingsDialog> Open(const ServerForm& form) {
        tested.clear();
        auto dialog = std::make_unique<ServerSettingsDialog>(
            form, [this](const ServerForm& f, ServerDialogs::Done done) {
                tested.push_back(f);
                pending = std::move(done);
            });
        dialog->show();
        return dialog;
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

    void fingerprintText() {
        QCOMPARE(FingerprintText("0aff10"), QString("0A:FF:10"));
        QCOMPARE(FingerprintText(""), QString());
    }
};

QTEST_MAIN(TestServerSettingsDialog)
#include "test_server_settings_dialog.moc"
