#include "views/library_cell_painter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

QStaticText Prepared(const QString& text, const QFont& font) {
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    return laid;
}

}  // namespace

LibraryCellPainter::LibraryCellPainter(QObject* parent) : QStyledItemDelegate(parent) {}

const QFont& LibraryCellPainter::FontFor(const QFont& font) const {
    if (font == viewFont_) return font_;
    laid_.clear();
    viewFont_ = font;
    font_ = font;
    // Scripts that read without shaping (Latin, Chinese) skip it: most of a cell's cost.
    font_.setStyleStrategy(QFont::PreferNoShaping);
    return font_;
}

const QStaticText& LibraryCellPainter::LaidOut(const QString& text, int width) const {
    Laid* laid = laid_.object(text);
    if (laid == nullptr) {
        laid = new Laid{Prepared(text, font_), {}, -1};
        laid_.insert(text, laid);
    }
    if (laid->whole.size().width() <= width) return laid->whole;
    if (laid->cutWidth != width) {
        laid->cut = Prepared(QFontMetrics(font_).elidedText(text, Qt::ElideRight, width), font_);
        laid->cutWidth = width;
    }
    return laid->cut;
}

void LibraryCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // A list marks the chosen row under its text only, which takes the text's size: the few rows
    // chosen are painted as the style paints them.
    if (!cell.showDecorationSelected &&
        (cell.state & (QStyle::State_Selected | QStyle::State_HasFocus))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = cell.text;
    // The style paints the background, selection, icon and focus; the text is ours, in all the
    // room the style gives it.
    cell.text.clear();
    cell.showDecorationSelected = true;
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.isEmpty()) return;

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                           .adjusted(margin, 0, -margin, 0);
    if (room.width() <= 0) return;
    const QFont& font = FontFor(cell.font);
    const QStaticText& laid = LaidOut(text, room.width());
    const QSizeF size = laid.size();
    const QRect at =
        QStyle::alignedRect(cell.direction, cell.displayAlignment, size.toSize(), room);

    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                       : !(cell.state & QStyle::State_Active) ? QPalette::Inactive
                                                                              : QPalette::Normal;
    const QPalette::ColorRole role =
        cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    // The font the text was laid out in: another would lay it out anew.
    painter->setFont(font);
    painter->setPen(cell.palette.color(group, role));
    painter->drawStaticText(at.topLeft(), laid);
    painter->restore();
}
