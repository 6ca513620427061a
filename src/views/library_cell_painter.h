#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

// Paints the cells of 曲库's lists with their text laid out once: a cell's text keeps its glyphs
// between paints (and its shortened form for the column's width), so that a repaint of rows
// already seen lays out nothing, and a row painted for the first time is laid out once, where
// the style would lay it out three times (to measure, to shorten and to draw).
class LibraryCellPainter : public QStyledItemDelegate {
  public:
    explicit LibraryCellPainter(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    // A text laid out whole, and shortened to the last width that cut it.
    struct Laid {
        QStaticText whole;
        QStaticText cut;
        int cutWidth = -1;
    };
    // The font the cells are laid out in, for the view's `font`.
    const QFont& FontFor(const QFont& font) const;
    const QStaticText& LaidOut(const QString& text, int width) const;

    // The texts of a few screens of rows, several times over.
    mutable QCache<QString, Laid> laid_{2048};
    mutable QFont viewFont_;
    mutable QFont font_;
};
