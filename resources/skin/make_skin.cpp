// Paints every picture of Tamboro's skin and writes them as PNG files into the folder named on
// the command line. The build runs it, so no picture is kept in the repository.
//
// The whole window is painted once in window coordinates; every piece and button picture is
// cut from that painting at the place where its control sits, and glyphs are drawn on top.
// So the pieces join the background without seams, whether or not a control honours alpha.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kWidth = 580;
constexpr int kHeight = 352;
constexpr double kCornerRadius = 8.0;

// Palette: graphite greys with one soft teal accent.
const QColor kBodyTop(0x23, 0x27, 0x2b);
const QColor kBodyBottom(0x1b, 0x1e, 0x21);
const QColor kTitleTop(0x31, 0x37, 0x3d);
const QColor kTitleBottom(0x26, 0x2b, 0x30);
const QColor kOutline(0x0b, 0x0d, 0x0e);
const QColor kDeep(0x10, 0x12, 0x14);
const QColor kListFill(0x16, 0x19, 0x1c);
const QColor kRecess(0x15, 0x18, 0x1b);
const QColor kLip(0x36, 0x3d, 0x43);
const QColor kRimLight(0x7a, 0x84, 0x8d);
const QColor kSearchField(0x60, 0x60, 0x60);  // the search box's own fill
const QColor kGlyph(0xc9, 0xd0, 0xd6);
const QColor kGlyphDim(0x8d, 0x96, 0x9e);
const QColor kGlyphBright(0xf1, 0xf4, 0xf6);
const QColor kAccent(0x4f, 0xc3, 0xb1);
const QColor kAccentDeep(0x2f, 0x8f, 0x82);
const QColor kAccentLight(0x9b, 0xe6, 0xda);
const QColor kWarmRed(0xc8, 0x4a, 0x40);
const QColor kWarmSoft(0xd8, 0x6f, 0x62);

// Pure red marks holes in the window outline.
const QRgb kHole = qRgb(255, 0, 0);
const QRgb kNearHole = qRgb(254, 0, 0);

QColor mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](int u, int v) { return static_cast<int>(std::lround(u + (v - u) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()));
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Pixel-centre test, so the outline is crisp and the same in every picture derived from it.
bool isHole(int x, int y) {
    const double r = kCornerRadius;
    const double cx = x + 0.5;
    const double cy = y + 0.5;
    double dx = 0.0;
    double dy = 0.0;
    if (cx < r) {
        dx = r - cx;
    } else if (cx > kWidth - r) {
        dx = cx - (kWidth - r);
    }
    if (cy < r) {
        dy = r - cy;
    } else if (cy > kHeight - r) {
        dy = cy - (kHeight - r);
    }
    return dx > 0.0 && dy > 0.0 && dx * dx + dy * dy > r * r;
}

bool isInside(int x, int y) {
    return x >= 0 && y >= 0 && x < kWidth && y < kHeight && !isHole(x, y);
}

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void setupPainter(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// A recessed shape: a light lip one pixel below, a dark rim, then the inner fill.
void paintRecess(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kLip, 200));
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
    p.setBrush(kDeep);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(fill);
    const QRectF inner = r.adjusted(1, 1, -1, -1);
    p.drawRoundedRect(inner, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
    // A faint shadow under the top rim makes the hollow read as sunk in.
    QLinearGradient shade(0, inner.top(), 0, inner.top() + 4);
    shade.setColorAt(0, withAlpha(Qt::black, 70));
    shade.setColorAt(1, withAlpha(Qt::black, 0));
    p.setBrush(shade);
    p.drawRoundedRect(inner, std::max(0.0, radius - 1), std::max(0.0, radius - 1));
}

// The column-heading strip; also painted under the heading row so the gaps between the
// heading labels read as column separators.
void paintHeading(QPainter& p, const QRect& r) {
    QLinearGradient g(0, r.top(), 0, r.bottom() + 1);
    g.setColorAt(0, QColor(0x35, 0x3b, 0x41));
    g.setColorAt(1, QColor(0x29, 0x2e, 0x33));
    p.fillRect(r, g);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), QColor(0x41, 0x48, 0x4f));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(0x14, 0x16, 0x18));
}

// The level fill of the volume groove, shared by the knob and the slot's left cap so that
// the two join exactly.
void paintLevel(QPainter& p, const QRectF& r) {
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, kAccentLight);
    g.setColorAt(0.45, kAccent);
    g.setColorAt(1, kAccentDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// Where the volume groove lies in the window.
const QRectF kGroove(154, 315, 82, 4);

// Painted at `scale` device pixels per window pixel. Whatever follows the pixel outline is decided
// per window pixel, so the outline at 2x is exactly the 1x outline scaled.
QImage paintWindow(int scale) {
    QImage img = blank(kWidth * scale, kHeight * scale);
    QPainter p(&img);
    setupPainter(p);
    p.scale(scale, scale);

    QLinearGradient body(0, 0, 0, kHeight);
    body.setColorAt(0, kBodyTop);
    body.setColorAt(1, kBodyBottom);
    p.fillRect(QRect(0, 0, kWidth, kHeight), body);

    // Title strip, with a hairline under it that carries a touch of the accent.
    QLinearGradient title(0, 0, 0, 27);
    title.setColorAt(0, kTitleTop);
    title.setColorAt(1, kTitleBottom);
    p.fillRect(QRect(0, 0, kWidth, 27), title);
    p.fillRect(QRect(0, 27, kWidth, 1), QColor(0x13, 0x15, 0x17));
    QLinearGradient accentLine(0, 0, 320, 0);
    accentLine.setColorAt(0, withAlpha(kAccent, 0));
    accentLine.setColorAt(0.06, withAlpha(kAccent, 210));
    accentLine.setColorAt(1, withAlpha(kAccent, 0));
    p.fillRect(QRect(1, 27, 319, 1), accentLine);
    p.fillRect(QRect(0, 28, kWidth, 1), QColor(0x2b, 0x31, 0x36));

    // Search strip: the hollow that holds the search box and the keyword drop button.
    paintRecess(p, QRectF(84, 31, 200, 20), 2.0, kSearchField);
    p.fillRect(QRect(85, 32, 198, 18), kSearchField);
    // Soft dividers between the link captions.
    for (int x : {326, 362}) {
        QLinearGradient d(0, 35, 0, 47);
        d.setColorAt(0, withAlpha(kLip, 0));
        d.setColorAt(0.5, kLip);
        d.setColorAt(1, withAlpha(kLip, 0));
        p.fillRect(QRect(x, 35, 1, 12), d);
    }
    // A quiet display well for the download status text.
    paintRecess(p, QRectF(421, 31, 142, 19), 3.0, kRecess);

    // The list: a dark rim, the heading row and the plain list body.
    p.fillRect(QRect(7, 60, 567, 231), kDeep);
    paintHeading(p, QRect(8, 61, 565, 17));
    for (int x : {48, 199}) {
        p.fillRect(QRect(x, 63, 1, 13), QColor(0x1a, 0x1d, 0x20));
    }
    p.fillRect(QRect(8, 78, 565, 212), kListFill);

    // Bottom panel behind the transport bar; square on top where it closes the list.
    {
        p.save();
        p.setClipRect(QRect(11, 289, 557, 48));
        p.setPen(Qt::NoPen);
        p.setBrush(kDeep);
        p.drawRoundedRect(QRectF(11, 280, 557, 57), 5, 5);
        QLinearGradient panel(0, 290, 0, 336);
        panel.setColorAt(0, QColor(0x2e, 0x34, 0x3a));
        panel.setColorAt(1, QColor(0x21, 0x25, 0x29));
        p.setBrush(panel);
        p.drawRoundedRect(QRectF(12, 280, 555, 56), 4, 4);
        p.restore();
        p.fillRect(QRect(12, 290, 555, 1), QColor(0x3e, 0x45, 0x4c));
    }
    // Display well for the status line and the play position.
    paintRecess(p, QRectF(290, 291, 274, 20), 3.0, kRecess);
    // The volume capsule: speaker, then the level groove.
    paintRecess(p, QRectF(120, 307, 123, 21), 10.5, QColor(0x19, 0x1c, 0x1f));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0c, 0x0e, 0x10));
    p.drawRoundedRect(kGroove, 2, 2);

    p.end();

    // The window rim follows the pixel outline exactly: a dark edge and a faint inner light.
    QImage rimmed = img.convertToFormat(QImage::Format_ARGB32);
    for (int py = 0; py < rimmed.height(); ++py) {
        for (int px = 0; px < rimmed.width(); ++px) {
            const int x = px / scale;
            const int y = py / scale;
            if (!isInside(x, y)) {
                continue;
            }
            const bool edge = !isInside(x - 1, y) || !isInside(x + 1, y) || !isInside(x, y - 1) ||
                              !isInside(x, y + 1);
            if (edge) {
                rimmed.setPixel(px, py, kOutline.rgb());
                continue;
            }
            const bool second = !isInside(x - 2, y) || !isInside(x + 2, y) || !isInside(x, y - 2) ||
                                !isInside(x, y + 2) || !isInside(x - 1, y - 1) ||
                                !isInside(x + 1, y - 1) || !isInside(x - 1, y + 1) ||
                                !isInside(x + 1, y + 1);
            if (second) {
                // Brighter near the top, where light would catch the edge.
                const double t = 0.28 - 0.18 * static_cast<double>(y) / (kHeight - 1);
                rimmed.setPixel(px, py, mix(QColor(rimmed.pixel(px, py)), kRimLight, t).rgb());
            }
        }
    }
    return rimmed;
}

// A raised round button face, on whatever lies beneath.
void paintRoundFace(QPainter& p, const QPointF& c, double r, bool sunk) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 90));
    p.drawEllipse(c + QPointF(0, 1), r + 0.5, r + 0.5);
    p.setBrush(kDeep);
    p.drawEllipse(c, r, r);
    QLinearGradient g(0, c.y() - r, 0, c.y() + r);
    if (sunk) {
        g.setColorAt(0, QColor(0x20, 0x24, 0x28));
        g.setColorAt(1, QColor(0x2d, 0x33, 0x38));
    } else {
        g.setColorAt(0, QColor(0x44, 0x4c, 0x53));
        g.setColorAt(1, QColor(0x2a, 0x30, 0x35));
    }
    p.setBrush(g);
    p.drawEllipse(c, r - 1, r - 1);
    if (!sunk) {
        // Thin light rim on the upper half only.
        QLinearGradient rim(0, c.y() - r, 0, c.y());
        rim.setColorAt(0, withAlpha(QColor(0x8a, 0x95, 0x9e), 120));
        rim.setColorAt(1, withAlpha(QColor(0x8a, 0x95, 0x9e), 0));
        p.setPen(QPen(QBrush(rim), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r - 1.5, r - 1.5);
        p.setPen(Qt::NoPen);
    }
}

void fillPolygon(QPainter& p, const QPolygonF& poly, const QColor& c) {
    // A thin round-joined outline in the same colour softens the tips.
    p.setPen(QPen(c, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPolygon(poly);
    p.setPen(Qt::NoPen);
}

void drawPlay(QPainter& p, const QPointF& c, const QColor& colour) {
    const QPolygonF tri({c + QPointF(-3.2, -5.6), c + QPointF(-3.2, 5.6), c + QPointF(6.0, 0)});
    fillPolygon(p, tri, colour);
}

void drawPause(QPainter& p, const QPointF& c, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(c.x() - 4.5, c.y() - 5.5, 3.2, 11), 0.8, 0.8);
    p.drawRoundedRect(QRectF(c.x() + 1.3, c.y() - 5.5, 3.2, 11), 0.8, 0.8);
}

void drawSquare(QPainter& p, const QPointF& c, double side, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side), 1.0, 1.0);
}

void drawEject(QPainter& p, const QPointF& c, const QColor& colour) {
    fillPolygon(p, QPolygonF({c + QPointF(0, -5.0), c + QPointF(4.6, 0.2), c + QPointF(-4.6, 0.2)}),
                colour);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(c.x() - 4.6, c.y() + 2.0, 9.2, 2.2), 0.6, 0.6);
}

void drawSpeaker(QPainter& p, const QColor& body, const QColor& waves, bool muted) {
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 4.5, 3.0, 4.0), 0.5, 0.5);
    fillPolygon(p, QPolygonF({{5.5, 4.5}, {9.0, 1.8}, {9.0, 11.2}, {5.5, 8.5}}), body);
    if (muted) {
        p.setPen(QPen(waves, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.5, 4.3), QPointF(15.5, 8.7));
        p.drawLine(QPointF(15.5, 4.3), QPointF(11.5, 8.7));
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(waves, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(9.0 - 2.8, 6.5 - 2.8, 5.6, 5.6), -50 * 16, 100 * 16);
        p.drawArc(QRectF(9.0 - 5.6, 6.5 - 5.6, 11.2, 11.2), -48 * 16, 96 * 16);
    }
    p.setPen(Qt::NoPen);
}

// How many device pixels the window painting has per window pixel.
int scaleOf(const QImage& window) {
    return window.width() / kWidth;
}

// A picture cut from the window painting at a control's place, with a glyph painted over it in
// the control's own coordinates.
QImage piece(const QImage& window, const QRect& where,
             const std::function<void(QPainter&)>& glyph = {}) {
    const int scale = scaleOf(window);
    QImage img = window.copy(QRect(where.topLeft() * scale, where.size() * scale));
    if (glyph) {
        QPainter p(&img);
        setupPainter(p);
        p.scale(scale, scale);
        glyph(p);
    }
    return img;
}

// Title-bar button: flat, with a soft rounded plate on hover.
QImage titleButton(const QImage& window, const QRect& where, bool hover, const QColor& plate,
                   const std::function<void(QPainter&, const QColor&)>& glyph) {
    return piece(window, where, [&](QPainter& p) {
        if (hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(plate);
            p.drawRoundedRect(QRectF(1, 1, where.width() - 2, where.height() - 2), 3, 3);
        }
        glyph(p, hover ? kGlyphBright : kGlyph);
    });
}

// No picture but the background may carry the hole colour.
void scrubHoleColour(QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (qAlpha(px) == 255 && (px & 0xffffff) == (kHole & 0xffffff)) {
                img.setPixel(x, y, kNearHole);
            }
        }
    }
}

// The 2x picture of `name` is `name@2x.png`, where Qt looks for it.
QString fileName(const QString& name, int scale) {
    return name + (scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale)) +
           QStringLiteral(".png");
}

bool save(const QDir& dir, const QString& name, int scale, QImage img, bool keepAlpha = false) {
    scrubHoleColour(img);
    const QImage out =
        img.convertToFormat(keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QString path = dir.filePath(fileName(name, scale));
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "make_skin: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Writes every picture of the skin at `scale` device pixels per window pixel.
bool writeSkin(const QDir& dir, int scale) {
    const QImage window = paintWindow(scale);
    bool ok = true;
    auto put = [&](const char* name, const QImage& img, bool keepAlpha = false) {
        ok = save(dir, QString::fromUtf8(name), scale, img, keepAlpha) && ok;
    };

    // Background: holes are painted last, so the outline stays crisp and red appears nowhere else.
    {
        QImage bg = window;
        scrubHoleColour(bg);
        for (int y = 0; y < bg.height(); ++y) {
            for (int x = 0; x < bg.width(); ++x) {
                if (isHole(x / scale, y / scale)) {
                    bg.setPixel(x, y, kHole);
                }
            }
        }
        const QImage out = bg.convertToFormat(QImage::Format_RGB32);
        const QString name = fileName(QStringLiteral("background"), scale);
        if (!out.save(dir.filePath(name), "PNG")) {
            std::fprintf(stderr, "make_skin: cannot write %s\n", qPrintable(name));
            ok = false;
        }
    }

    {
        QImage heading = blank(4 * scale, 17 * scale);
        QPainter p(&heading);
        p.scale(scale, scale);
        paintHeading(p, QRect(0, 0, 4, 17));
        p.end();
        put("heading", heading);
    }

    // Edge pieces and the bottom panel are plain cuts of the window painting.
    put("标签15", piece(window, QRect(572, 60, 8, 24)));
    put("标签14", piece(window, QRect(0, 292, 7, 15)));
    put("标签10", piece(window, QRect(573, 292, 7, 15)));
    put("标签8", piece(window, QRect(11, 289, 567, 48)));

    // Transport buttons.
    put("打开图形按钮_normal", piece(window, QRect(247, 308, 21, 21), [](QPainter& p) {
            paintRoundFace(p, QPointF(10.5, 10.5), 9.5, false);
            drawEject(p, QPointF(10.5, 10.5), kGlyph);
        }));
    put("打开图形按钮_pressed", piece(window, QRect(247, 308, 21, 21), [](QPainter& p) {
            paintRoundFace(p, QPointF(10.5, 10.5), 9.5, true);
            drawEject(p, QPointF(10.5, 11.0), kAccent);
        }));
    put("暂停图形按钮_normal", piece(window, QRect(20, 302, 31, 31), [](QPainter& p) {
            paintRoundFace(p, QPointF(15, 15), 13.5, false);
            drawPlay(p, QPointF(15, 15), kAccent);
        }));
    put("暂停图形按钮_pressed", piece(window, QRect(20, 302, 31, 31), [](QPainter& p) {
            paintRoundFace(p, QPointF(15, 15), 13.5, true);
            p.setPen(QPen(kAccent, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(15, 15), 12.2, 12.2);
            drawPause(p, QPointF(15, 15), kAccentLight);
        }));
    put("停止图形按钮_normal", piece(window, QRect(54, 308, 19, 19), [](QPainter& p) {
            paintRoundFace(p, QPointF(9.5, 9.5), 8.5, false);
            drawSquare(p, QPointF(9.5, 9.5), 6.0, kGlyph);
        }));
    put("停止图形按钮_hover", piece(window, QRect(54, 308, 19, 19), [](QPainter& p) {
            paintRoundFace(p, QPointF(9.5, 9.5), 8.5, false);
            drawSquare(p, QPointF(9.5, 9.5), 6.0, kAccentLight);
        }));
    put("停止图形按钮_pressed", piece(window, QRect(54, 308, 19, 19), [](QPainter& p) {
            paintRoundFace(p, QPointF(9.5, 9.5), 8.5, true);
            drawSquare(p, QPointF(9.5, 10.0), 6.0, kAccent);
        }));
    put("停止按钮_normal", piece(window, QRect(54, 311, 13, 13), [](QPainter& p) {
            drawSquare(p, QPointF(6.5, 6.5), 5.0, kGlyphDim);
        }));
    put("停止按钮_hover", piece(window, QRect(54, 311, 13, 13), [](QPainter& p) {
            drawSquare(p, QPointF(6.5, 6.5), 5.0, kAccent);
        }));

    // Volume: the capsule's left end, the mute speaker, the slot's cap, track and knob.
    put("标签13", piece(window, QRect(120, 307, 34, 23)));
    put("图形按钮6_normal", piece(window, QRect(133, 311, 18, 13),
                                  [](QPainter& p) { drawSpeaker(p, kGlyph, kGlyphDim, false); }));
    put("图形按钮6_hover", piece(window, QRect(133, 311, 17, 17), [](QPainter& p) {
            drawSpeaker(p, kGlyphBright, kAccent, false);
        }));
    put("图形按钮6_pressed", piece(window, QRect(133, 311, 18, 13), [](QPainter& p) {
            drawSpeaker(p, kGlyphDim, kWarmSoft, true);
        }));
    // The cap always covers the start of the groove, so it shows the start of the level.
    put("音量标签", piece(window, QRect(137, 306, 28, 23), [](QPainter& p) {
            paintLevel(p, kGroove.translated(-137, -306).adjusted(0, 0, -40, 0));
        }));
    put("拖动标签", piece(window, QRect(158, 306, 90, 23)));
    {
        // The knob slides, so its backdrop is one column of the groove repeated along it.
        QImage knob(70 * scale, 12 * scale, QImage::Format_ARGB32_Premultiplied);
        const int column = 200 * scale;
        for (int y = 0; y < knob.height(); ++y) {
            for (int x = 0; x < knob.width(); ++x) {
                knob.setPixel(x, y, window.pixel(column, 311 * scale + y));
            }
        }
        QPainter p(&knob);
        setupPainter(p);
        p.scale(scale, scale);
        const QRectF groove = kGroove.translated(0, -311);
        paintLevel(p, QRectF(-10, groove.top(), 76, groove.height()));
        const QPointF grip(65.5, groove.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::black, 110));
        p.drawEllipse(grip + QPointF(0, 0.6), 4.6, 4.6);
        QLinearGradient g(0, grip.y() - 4.5, 0, grip.y() + 4.5);
        g.setColorAt(0, kGlyphBright);
        g.setColorAt(1, QColor(0xb4, 0xbe, 0xc5));
        p.setBrush(g);
        p.drawEllipse(grip, 4.2, 4.2);
        p.setBrush(kAccent);
        p.drawEllipse(grip, 1.4, 1.4);
        p.end();
        put("音量拖动_normal", knob);
    }

    // Keyword drop button at the right end of the search field.
    auto dropButton = [&](const QColor& face, const QColor& arrow) {
        return piece(window, QRect(266, 32, 17, 20), [&](QPainter& p) {
            p.fillRect(QRect(0, 0, 17, 18), face);
            p.fillRect(QRect(0, 3, 1, 12), QColor(0x4e, 0x4e, 0x4e));
            p.setPen(QPen(arrow, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({{5.5, 7.3}, {8.75, 10.5}, {12.0, 7.3}}));
        });
    };
    put("图形按钮1_normal", dropButton(kSearchField, QColor(0xd4, 0xd4, 0xd4)));
    put("图形按钮1_hover", dropButton(QColor(0x6c, 0x6c, 0x6c), kGlyphBright));
    put("图形按钮1_pressed", dropButton(QColor(0x55, 0x55, 0x55), kAccentLight));

    // Window buttons in the title strip.
    auto minimise = [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.5, 10.5), QPointF(15.5, 10.5));
    };
    auto maximise = [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8.5, 4.5, 7, 7), 1.0, 1.0);
    };
    auto close = [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16.5, 4.5), QPointF(23.5, 11.5));
        p.drawLine(QPointF(23.5, 4.5), QPointF(16.5, 11.5));
    };
    const QColor plate(0x45, 0x4d, 0x55);
    const QRect minRect(481, 1, 24, 16);
    const QRect maxRect(506, 1, 24, 16);
    const QRect closeRect(532, 1, 40, 16);
    put("小化图形按钮_normal", titleButton(window, minRect, false, plate, minimise));
    put("小化图形按钮_hover", titleButton(window, minRect, true, plate, minimise));
    put("大化图形按钮_normal", titleButton(window, maxRect, false, plate, maximise));
    put("大化图形按钮_hover", titleButton(window, maxRect, true, plate, maximise));
    put("关闭图形按钮_normal", titleButton(window, closeRect, false, kWarmRed, close));
    put("关闭图形按钮_hover", titleButton(window, closeRect, true, kWarmRed, close));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs during the build, where no display exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skin OUTPUT_DIR\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make_skin: cannot create %s\n", argv[1]);
        return 1;
    }
    // Once for ordinary screens and once for screens at twice the density.
    bool ok = true;
    for (const int scale : {1, 2}) ok = writeSkin(dir, scale) && ok;
    return ok ? 0 : 1;
}
