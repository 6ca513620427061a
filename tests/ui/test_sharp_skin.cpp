// The window on a screen at twice the density (QT_SCALE_FACTOR=2): every picture of the skin is
// its 2x painting, drawn pixel for pixel, and the window's outline is the 1x outline scaled.

#include <QApplication>
#include <QBitmap>
#include <QTest>

#include "support/app_harness.h"

namespace {

QRegion OutlineOf(const QImage& background) {
    return QRegion(
        QBitmap::fromImage(background.createMaskFromColor(qRgb(255, 0, 0), Qt::MaskInColor)));
}

}  // namespace

class TestSharpSkin : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> h;

  private slots:
    void init() {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        h = std::make_unique<AppHarness>();
        h->app->OnMainWindowCreated();
        QVERIFY(h->drain());
        h->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h->window()));
    }
    void cleanup() { h.reset(); }

    void picturesAreDense();
    void drawnPixelForPixel();
    void outlineIsTheScaledOneX();
};

void TestSharpSkin::picturesAreDense() {
    MainWindow& w = h->window();
    std::vector<std::pair<QString, const QPixmap*>> pictures = {{"background", &w.background()}};
    for (PictureLabel* label : w.findChildren<PictureLabel*>())
        pictures.push_back({label->objectName(), &label->picture()});
    for (PictureButton* button : w.findChildren<PictureButton*>())
        for (const QPixmap* picture : button->pictures())
            if (!picture->isNull()) pictures.push_back({button->objectName(), picture});
    QVERIFY(pictures.size() > 30);
    for (const auto& [name, picture] : pictures) {
        QVERIFY2(!picture->isNull(), qPrintable(name));
        QVERIFY2(picture->devicePixelRatio() == 2.0, qPrintable(name));
        QVERIFY2(picture->width() % 2 == 0 && picture->height() % 2 == 0, qPrintable(name));
    }
    QCOMPARE(w.background().deviceIndependentSize(), QSizeF(580, 352));
}

// The rendered window holds the 2x pictures unchanged: nothing is scaled up.
void TestSharpSkin::drawnPixelForPixel() {
    MainWindow& w = h->window();
    // No focus mark over the buttons.
    if (QWidget* focused = qApp->focusWidget()) focused->clearFocus();
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(1160, 704));
    for (PictureButton* button : {w.暂停图形按钮, w.打开图形按钮, w.关闭图形按钮}) {
        const QRect logical = button->geometry();
        const QRect device(logical.topLeft() * 2, logical.size() * 2);
        const QImage picture =
            button->pictures()[0]->toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(shot.copy(device) == picture.copy(QRect(QPoint(0, 0), device.size())),
                 qPrintable(button->objectName()));
    }
}

// The 2x background's holes are the 1x holes, each as a 2 by 2 block, and the window's outline
// (in window coordinates) is the one the 1x background gives.
void TestSharpSkin::outlineIsTheScaledOneX() {
    const QImage one(":/skin/background.png");
    const QImage two(":/skin/background@2x.png");
    QCOMPARE(two.size(), one.size() * 2);
    const QRgb hole = qRgb(255, 0, 0);
    int holes = 0;
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x) {
            const bool isHole = two.pixel(x, y) == hole;
            holes += isHole;
            if (isHole != (one.pixel(x / 2, y / 2) == hole))
                QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        }
    QVERIFY(holes > 0);
    QCOMPARE(h->window().mask(), OutlineOf(one));
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestSharpSkin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sharp_skin.moc"
