// Paints Tamboro's application icon, the tray's tambourine on a graphite tile in the skin's
// palette, and writes it as tamboro.svg and as tamboro-<N>.png for every size named on the command
// line. The build runs it, so no picture is kept in the repository. One list of shapes feeds both
// the painter and the SVG text, so the two always agree.

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// All shapes are laid out on a 24 by 24 square. Paint scales it by size/24, so at 48 pixels one
// unit is two pixels, and the SVG names this square as its viewBox.
constexpr double kUnits = 24.0;  // the drawing's own square, scaled to each size

// An invalid fill means no fill in both DrawCircle and the SVG text. An invalid stroke means no
// pen in DrawCircle, while the SVG always writes the stroke's name.
struct Circle {
    double cx, cy, r;
    QColor fill;  // invalid for none
    QColor stroke;
    double width;
};

// Four jingles sit at 45, 135, 225 and 315 degrees, eight units from the centre (12,12), so they
// lie on the ring; the first lands at about (17.66, 17.66). With y pointing down, 45 degrees is
// the lower right.
std::vector<Circle> Jingles() {
    std::vector<Circle> out;
    for (int i = 0; i < 4; ++i) {
        const double a = (45.0 + 90.0 * i) * std::numbers::pi / 180.0;
        out.push_back({12 + std::cos(a) * 8.0, 12 + std::sin(a) * 8.0, 1.6,
                       QColor(0x9b, 0xe6, 0xda), QColor(0x14, 0x3f, 0x39), 0.7});
    }
    return out;
}

const QColor kTileTop(0x31, 0x37, 0x3d);
const QColor kTileBottom(0x1b, 0x1e, 0x21);
const QColor kOutline(0x0b, 0x0d, 0x0e);
const QColor kHeadLight(0x9b, 0xe6, 0xda);
const QColor kHeadDeep(0x2f, 0x8f, 0x82);
const QColor kRing(0x1d, 0x5e, 0x55);
const QColor kNote(0xf4, 0xf7, 0xf6);
// The tile spans units 1 to 23, which leaves a one-unit transparent margin around it at every
// size.
const QRectF kTile(1, 1, 22, 22);
constexpr double kTileRadius = 4.5;
// The glow is centred up and to the left of the head's centre (12,12), so the head is lightest
// toward its top left.
const QPointF kHeadFocus(9.5, 9.0);
// kRingRadius equals the jingles' distance from the centre. The ring's 1.8-unit stroke covers
// radii 7.1 to 8.9, so it also hides the head's edge at 7.6.
constexpr double kHeadRadius = 7.6, kHeadGlow = 10.5, kRingRadius = 8.0, kRingWidth = 1.8;
const QPointF kNoteHead(10.6, 14.6);
constexpr double kNoteRx = 2.2, kNoteRy = 1.75;
const QRectF kStem(11.95, 7.2, 1.2, 7.4);
const QPolygonF kFlag({{13.15, 7.2}, {15.9, 8.7}, {15.9, 10.0}, {13.15, 8.6}});

void DrawCircle(QPainter& p, const Circle& c) {
    p.setPen(c.stroke.isValid() ? QPen(c.stroke, c.width) : QPen(Qt::NoPen));
    p.setBrush(c.fill.isValid() ? QBrush(c.fill) : QBrush(Qt::NoBrush));
    p.drawEllipse(QPointF(c.cx, c.cy), c.r, c.r);
}

// Shapes are painted in the same order the SVG lists them (tile, head, ring, jingles, note),
// because each one covers those before it.
QImage Paint(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kUnits, size / kUnits);
    QLinearGradient tile(kTile.topLeft(), kTile.bottomLeft());
    tile.setColorAt(0, kTileTop);
    tile.setColorAt(1, kTileBottom);
    p.setPen(QPen(kOutline, 0.5));
    p.setBrush(tile);
    p.drawRoundedRect(kTile, kTileRadius, kTileRadius);
    QRadialGradient head(kHeadFocus, kHeadGlow);
    head.setColorAt(0, kHeadLight);
    head.setColorAt(1, kHeadDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(head);
    p.drawEllipse(QPointF(12, 12), kHeadRadius, kHeadRadius);
    DrawCircle(p, {12, 12, kRingRadius, QColor(), kRing, kRingWidth});
    for (const Circle& c : Jingles()) DrawCircle(p, c);
    p.setPen(Qt::NoPen);
    p.setBrush(kNote);
    p.drawEllipse(kNoteHead, kNoteRx, kNoteRy);
    p.drawRect(kStem);
    p.drawPolygon(kFlag);
    return img;
}

// n writes at most six significant digits, so 17.656854 becomes 17.6569 and 12 stays 12.
QString Svg() {
    QString s;
    QTextStream out(&s);
    auto n = [](double v) { return QString::number(v, 'g', 6); };
    auto circle = [&](const Circle& c) {
        out << "  <circle cx=\"" << n(c.cx) << "\" cy=\"" << n(c.cy) << "\" r=\"" << n(c.r)
            << "\" fill=\"" << (c.fill.isValid() ? c.fill.name() : "none") << "\" stroke=\""
            << c.stroke.name() << "\" stroke-width=\"" << n(c.width) << "\"/>\n";
    };
    // width and height are fixed at 256 while the viewBox keeps the 24-unit square, so a viewer
    // scales the drawing to whatever size it shows.
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 "
        << n(kUnits) << ' ' << n(kUnits) << "\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\""
        << n(kTile.top()) << "\" x2=\"0\" y2=\"" << n(kTile.bottom()) << "\">"
        << "<stop offset=\"0\" stop-color=\"" << kTileTop.name() << "\"/>"
        << "<stop offset=\"1\" stop-color=\"" << kTileBottom.name() << "\"/></linearGradient>\n"
        << "    <radialGradient id=\"head\" gradientUnits=\"userSpaceOnUse\" cx=\""
        << n(kHeadFocus.x()) << "\" cy=\"" << n(kHeadFocus.y()) << "\" r=\"" << n(kHeadGlow)
        << "\"><stop offset=\"0\" stop-color=\"" << kHeadLight.name() << "\"/>"
        << "<stop offset=\"1\" stop-color=\"" << kHeadDeep.name() << "\"/></radialGradient>\n"
        << "  </defs>\n"
        << "  <rect x=\"" << n(kTile.x()) << "\" y=\"" << n(kTile.y()) << "\" width=\""
        << n(kTile.width()) << "\" height=\"" << n(kTile.height()) << "\" rx=\"" << n(kTileRadius)
        << "\" fill=\"url(#tile)\" stroke=\"" << kOutline.name() << "\" stroke-width=\"0.5\"/>\n"
        << "  <circle cx=\"12\" cy=\"12\" r=\"" << n(kHeadRadius) << "\" fill=\"url(#head)\"/>\n";
    circle({12, 12, kRingRadius, QColor(), kRing, kRingWidth});
    for (const Circle& c : Jingles()) circle(c);
    out << "  <ellipse cx=\"" << n(kNoteHead.x()) << "\" cy=\"" << n(kNoteHead.y()) << "\" rx=\""
        << n(kNoteRx) << "\" ry=\"" << n(kNoteRy) << "\" fill=\"" << kNote.name() << "\"/>\n"
        << "  <rect x=\"" << n(kStem.x()) << "\" y=\"" << n(kStem.y()) << "\" width=\""
        << n(kStem.width()) << "\" height=\"" << n(kStem.height()) << "\" fill=\"" << kNote.name()
        << "\"/>\n  <polygon points=\"";
    // Each point is written as x,y followed by a space, including a trailing one.
    for (const QPointF& pt : kFlag) out << n(pt.x()) << ',' << n(pt.y()) << ' ';
    out << "\" fill=\"" << kNote.name() << "\"/>\n</svg>\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen, so that the build needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Only the folder is required: with no sizes given, only tamboro.svg is written.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // The first PNG that cannot be saved ends the run with 1, before the SVG is written.
        if (!Paint(size).save(QString("%1/tamboro-%2.png").arg(dir).arg(size))) return 1;
    }
    QFile svg(dir + "/tamboro.svg");
    if (!svg.open(QIODevice::WriteOnly)) return 1;
    svg.write(Svg().toUtf8());
    return 0;
}
