/*
 * Checks that the catalogue service's script tests (HasHan, HasKana, HasHangul, HasLatinLetter)
 * and WrittenIn for the four Subsonic chart scripts give the same answer for each sample text.
 * Every row is turned into UTF-8 and put to both sides.
 */
#include <QTest>

#include "catalogue/subsonic_charts.h"
#include "text.h"

// A title lands on the same language chart whether the catalogue service or a Subsonic server
// answers: both ask the one script table.
class TestScripts : public QObject {
    Q_OBJECT

  private slots:
    void sameScriptOnBothSources_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("han");
        QTest::addColumn<bool>("kana");
        QTest::addColumn<bool>("hangul");
        QTest::addColumn<bool>("latin");
        QTest::newRow("unified ideograph") << "月亮" << true << false << false << false;
        QTest::newRow("extension A") << "\u3400" << true << false << false << false;
        // This character lies outside the Basic Multilingual Plane. It is built with fromUcs4
        // because it takes a surrogate pair in a QString and four bytes in UTF-8.
        QTest::newRow("extension B, a name's rare character")
            << QString::fromUcs4(U"\U00020BB7") << true << false << false << false;
        QTest::newRow("compatibility ideograph") << "\uF900" << true << false << false << false;
        QTest::newRow("kana") << "さくら" << false << true << false << false;
        QTest::newRow("hangul") << "사랑" << false << false << true << false;
        QTest::newRow("latin with accents") << "Café" << false << false << false << true;
        // × and ÷ lie among the Latin letters in Latin-1 but must count as no script at all.
        QTest::newRow("times and divide are signs")
            << "× ÷ 123" << false << false << false << false;
    }
    void sameScriptOnBothSources() {
        QFETCH(QString, text);
        QFETCH(bool, han);
        QFETCH(bool, kana);
        QFETCH(bool, hangul);
        QFETCH(bool, latin);
        // toStdString yields UTF-8, the form both script tests read.
        const std::string utf8 = text.toStdString();
        QCOMPARE(catalogue::HasHan(utf8), han);
        QCOMPARE(catalogue::HasKana(utf8), kana);
        QCOMPARE(catalogue::HasHangul(utf8), hangul);
        QCOMPARE(catalogue::HasLatinLetter(utf8), latin);
        QCOMPARE(WrittenIn(utf8, SubsonicChart::Han), han);
        QCOMPARE(WrittenIn(utf8, SubsonicChart::Kana), kana);
        QCOMPARE(WrittenIn(utf8, SubsonicChart::Hangul), hangul);
        QCOMPARE(WrittenIn(utf8, SubsonicChart::Latin), latin);
    }
};

QTEST_GUILESS_MAIN(TestScripts)
#include "test_scripts.moc"
