// The cells of 曲库's lists as painted: cut to the column with their text shortened, never
// spilling into the next one, the same after the column is resized as when first painted, and
// readable when chosen.
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

#include "views/library_cell_painter.h"

namespace {

const QString kLong = "Lantern Morning Copper Velvet Harbour 月亮星空海洋 Echo Meadow Signal";

struct Cell {
    QStandardItemModel model{1, 1};
    Cell() { model.setData(model.index(0, 0), kLong); }

    // The cell `width` wide painted at (10, 10) of a larger transparent picture.
    QImage Paint(const LibraryCellPainter& painter, int width, bool chosen = false) {
        QImage image(width + 40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionViewItem option;
        option.rect = QRect(10, 10, width, 20);
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        option.showDecorationSelected = true;  // as a table marks its chosen rows
        if (chosen) option.state |= QStyle::State_Selected;
        option.palette.setColor(QPalette::Text, Qt::black);
        option.palette.setColor(QPalette::Highlight, Qt::black);
        option.palette.setColor(QPalette::HighlightedText, Qt::white);
        QPainter p(&image);
        painter.paint(&p, option, model.index(0, 0));
        p.end();
        if (qEnvironmentVariableIsSet("SAVE_CELLS"))
            image.save(QString("/tmp/lp/cell-%1-%2.png").arg(width).arg(chosen));
        return image;
    }
};

// Columns of `image` with ink in them, within [from, to).
int InkedColumns(const QImage& image, int from, int to) {
    int inked = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0) {
                ++inked;
                break;
            }
    return inked;
}

}  // namespace

class TestLibraryCellPainter : public QObject {
    Q_OBJECT
  private slots:
    void cutToTheColumn() {
        LibraryCellPainter painter;
        Cell cell;
        const QImage image = cell.Paint(painter, 120);
        QCOMPARE(InkedColumns(image, 0, 10), 0);
        QCOMPARE(InkedColumns(image, 130, image.width()), 0);
        // Shortened, not clipped: the text reaches close to the column's end.
        QVERIFY(InkedColumns(image, 100, 130) > 0);
        QVERIFY(InkedColumns(image, 10, 40) > 0);
    }

    // A cell keeps its text laid out between paints: a resized column must still show what a
    // painter meeting it for the first time shows.
    void resizedColumnsPaintAsNew_data() {
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("widened past the text") << QList<int>{80, 900};
        QTest::newRow("narrowed") << QList<int>{900, 80};
        QTest::newRow("narrowed twice") << QList<int>{200, 80};
        QTest::newRow("back to a width seen") << QList<int>{80, 200, 80};
    }
    void resizedColumnsPaintAsNew() {
        QFETCH(QList<int>, widths);
        LibraryCellPainter kept;
        Cell cell;
        for (const int width : widths) {
            LibraryCellPainter fresh;
            QCOMPARE(cell.Paint(kept, width), cell.Paint(fresh, width));
        }
    }

    void chosenTextInTheHighlightedColour() {
        LibraryCellPainter painter;
        Cell cell;
        const auto hasWhite = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) == qRgb(255, 255, 255)) return true;
            return false;
        };
        QVERIFY(hasWhite(cell.Paint(painter, 300, true)));
        QVERIFY(!hasWhite(cell.Paint(painter, 300, false)));
    }
};

QTEST_MAIN(TestLibraryCellPainter)
#include "test_library_cell_painter.moc"
