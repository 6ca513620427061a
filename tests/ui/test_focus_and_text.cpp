// Focus and text as a user meets them: the hidden keyword box never takes the keyboard, its
// drop-down is readable and opens below the search line, catalogue text is never markup, and the
// download progress line fits its label.

#include <QAbstractItemView>
#include <QAccessible>
#include <QFontMetrics>
#include <QtTest>

#include "support/app_harness.h"
#include "views/properties_window.h"

namespace {

// WCAG's contrast ratio between two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr char kKeywords[] = "<name>MoQi</name><data><name>Faye</name><data>end";
constexpr char kMarkup[] = "<b>Lan</b> Yue";

}  // namespace

class TestFocusAndText : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;
    MainWindow& w() { return h->window(); }

  private slots:
    void init() {
        h = std::make_unique<AppHarness>();
        h->fixture.setResponse("/mp3.htm", kKeywords);
        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
    }
    void cleanup() { h.reset(); }

    // Tab and typing stay out of the keyword box: the search text is the user's alone.
    void keywordBoxTakesNoFocus() {
        QCOMPARE(w().关键字框->count(), 2);
        QCOMPARE(w().关键字框->currentIndex(), -1);
        w().activateWindow();
        w().搜索框->setFocus();
        QTRY_VERIFY(w().搜索框->hasFocus());
        QTest::keyClicks(w().搜索框, "Lan");
        QTest::keyClick(&w(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != w().关键字框);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClicks(QApplication::focusWidget(), "x");
        QCOMPARE(w().搜索框->text(), QString("Lan"));
        QCOMPARE(w().关键字框->currentIndex(), -1);
        QVERIFY(h->fixture.targets().size() == 3);  // the start-up requests alone
    }

    // The drop-down opens below the search line in the skin's colours, readable.
    void keywordListBelowTheSearchLineAndReadable() {
        w().图形按钮1->click();
        QAbstractItemView* view = w().关键字框->view();
        QWidget* popup = view->window();
        QTRY_VERIFY(popup->isVisible());
        const int searchBottom = w().搜索框->mapToGlobal(QPoint(0, w().搜索框->height())).y();
        QVERIFY2(popup->geometry().top() >= searchBottom,
                 qPrintable(QString("list top %1, search line bottom %2")
                                .arg(popup->geometry().top())
                                .arg(searchBottom)));
        const QPalette palette = view->palette();
        const double contrast =
            Contrast(palette.color(QPalette::Text), palette.color(QPalette::Base));
        QVERIFY2(contrast >= 4.5, qPrintable(QString("contrast %1").arg(contrast)));
        QVERIFY(palette.color(QPalette::Base).lightness() < 128);  // the skin is dark
        w().关键字框->hidePopup();
    }

    // Text from the catalogue or a file name is shown as it is, tags and all.
    void catalogueTextIsPlain() {
        for (QLabel* label : w().findChildren<QLabel*>()) {
            if (!qobject_cast<TransparentLabel*>(label)) continue;
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        }
        h->state().nowPlayingTitle = kMarkup;
        PropertiesWindow properties(h->state());
        for (QLabel* label : properties.findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        QCOMPARE(properties.透明标签3->text(), QString(kMarkup) + ".");
    }

    // Invisible characters that reorder text are not drawn, in the list and in the labels, so
    // a title never shows in another order than it holds; the held bytes, which requests send,
    // stay as they came.
    void reorderingCharactersNotDrawn_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << "ab\u202Ecd.exe\u202C"
                                                << "abcd.exe";
        QTest::newRow("embeddings") << "\u202Ax\u202By\u202C"
                                    << "xy";
        QTest::newRow("left-to-right override") << "\u202Dz"
                                                << "z";
        QTest::newRow("isolates") << "\u2066a\u2067b\u2068c\u2069"
                                  << "abc";
        QTest::newRow("marks") << "\u200Eq\u200F"
                               << "q";
        QTest::newRow("right-to-left letters stay") << "שלום Yue"
                                                    << "שלום Yue";
    }
    void reorderingCharactersNotDrawn() {
        QFETCH(QString, held);
        QFETCH(QString, shown);
        const std::string bytes = held.toStdString();
        ResultList& list = *w().播放列表框;
        const int row = list.insertRow();
        list.setCellText(row, 2, bytes);
        QCOMPARE(list.model()->index(row, 2).data().toString(), shown);
        QCOMPARE(list.cellText(row, 2), bytes);

        w().缓冲标签->setCaption(bytes);
        QCOMPARE(w().缓冲标签->text(), shown);
        h->state().nowPlayingTitle = bytes;
        PropertiesWindow properties(h->state());
        QCOMPARE(properties.透明标签3->text(), shown + ".");
        QCOMPARE(h->state().nowPlayingTitle, bytes);
    }

    // A caption too long for its line ends in "…" where it is cut and shows whole in the
    // tooltip and to a screen reader; one that fits has no tooltip.
    void longCaptionElided_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::newRow("indexing") << "下载提示透明标签"
                                  << "正在建立曲库:已查看 123456 个文件,找到 7890 首歌曲";
        QTest::newRow("player status") << "播放下载标签"
                                       << "无法播放:服务器没有应答,请稍后再试一次";
        QTest::newRow("fits") << "下载提示透明标签"
                              << "歌曲下载完毕";
    }
    void longCaptionElided() {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        auto* line = w().findChild<TransparentLabel*>(label);
        line->setCaption(caption.toStdString());
        const int room = line->contentsRect().width();
        const bool cut = QFontMetrics(line->font()).horizontalAdvance(caption) > room;
        QCOMPARE(cut, QTest::currentDataTag() != QString("fits"));
        QCOMPARE(line->toolTip(), cut ? caption : QString());
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name), caption);
        QCOMPARE(line->caption(), caption.toStdString());
        const QImage drawn = line->grab().toImage();
        const QString elided = QFontMetrics(line->font()).elidedText(caption, Qt::ElideRight, room);
        QCOMPARE(elided.endsWith(QChar(0x2026)), cut);
        line->setCaption(elided.toStdString());
        QCOMPARE(drawn, line->grab().toImage());
    }

    // The longest progress lines fit the download status label at its font.
    void progressLineFits_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("start") << "正在连接中...";
        QTest::newRow("loopback speed") << "速度999999K/s,已完成(100%)";
        QTest::newRow("nothing playing") << "请选择一个歌曲下载";
    }
    void progressLineFits() {
        QFETCH(QString, line);
        TransparentLabel* label = w().下载提示透明标签;
        const int width = QFontMetrics(label->font()).horizontalAdvance(line);
        QVERIFY2(width <= label->contentsRect().width(),
                 qPrintable(QString("%1 px in %2").arg(width).arg(label->contentsRect().width())));
    }
};

QTEST_MAIN(TestFocusAndText)
#include "test_focus_and_text.moc"
