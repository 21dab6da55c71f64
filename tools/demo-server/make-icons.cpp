// Draws the sample application icons of the local demo content server (scripts/demo-server):
// each icon at 55 and 110 pixels ("name.png" and "name@2x.png") into the folder given.
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

// Ties the output file name to the tile's gradient colours, from top to bottom, and to the glyph
// function painted over the tile.
struct Icon {
    const char *name;
    QColor top, bottom;
    std::function<void(QPainter &)> glyph;  // drawn in a 55-point square
};

// A round face made of an outlined skin-coloured ellipse and two dark eyes. drawArc takes angles
// in sixteenths of a degree, so the mouth starts at 200° and sweeps 140° to 340°, the lower part
// of its ellipse.
void face(QPainter &p)
{
    p.setBrush(QColor(255, 226, 190));
    p.setPen(QPen(QColor(90, 50, 30), 1.6));
    p.drawEllipse(QRectF(14, 11, 27, 33));
    p.setBrush(QColor(60, 30, 20));
    p.drawEllipse(QRectF(20, 22, 4, 4));
    p.drawEllipse(QRectF(31, 22, 4, 4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(21, 27, 13, 9), 200 * 16, 140 * 16);
}

// A camera body with a raised top, a dark lens and a small highlight set 2 points up and to the
// left of the lens centre.
void camera(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 246, 236));
    p.drawRoundedRect(QRectF(10, 17, 35, 24), 5, 5);
    p.drawRect(QRectF(20, 13, 14, 6));
    p.setBrush(QColor(40, 60, 90));
    p.drawEllipse(QPointF(27.5, 29), 8, 8);
    p.setBrush(QColor(160, 200, 240));
    p.drawEllipse(QPointF(25.5, 27), 2.5, 2.5);
}

// Ten vertices alternate between radius 17 (tips) and 7.5 (inner corners). The angle starts at
// -π/2, straight up in y-down coordinates, and steps π/5 = 36°. So vertex 0 is the top tip at
// (27.5, 12), and the star is centred 1.5 points below the square's middle.
void star(QPainter &p)
{
    QPainterPath s;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 7.5 : 17.0;
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF pt(27.5 + r * std::cos(a), 29 + r * std::sin(a));
        // The first vertex starts the path; every later one extends it.
        i ? s.lineTo(pt) : s.moveTo(pt);
    }
    s.closeSubpath();
    p.fillPath(s, QColor(255, 236, 150));
    p.strokePath(s, QPen(QColor(150, 100, 20), 1.2));
}

// Four cubic curves leave and return to the midpoint (27.5, 27): the upper and lower edges of the
// left wing, then the lower and upper edges of the right wing.
void moustache(QPainter &p)
{
    QPainterPath m;
    m.moveTo(27.5, 27);
    m.cubicTo(22, 20, 12, 22, 9, 30);
    m.cubicTo(14, 27, 18, 34, 27.5, 31);
    m.cubicTo(37, 34, 41, 27, 46, 30);
    m.cubicTo(43, 22, 33, 20, 27.5, 27);
    p.fillPath(m, QColor(50, 30, 20));
}

void timerGlyph(QPainter &p)
{
    p.setBrush(QColor(250, 250, 245));
    p.setPen(QPen(QColor(40, 40, 60), 2));
    p.drawEllipse(QPointF(27.5, 27.5), 16, 16);
    p.drawLine(QPointF(27.5, 27.5), QPointF(27.5, 17));
    p.drawLine(QPointF(27.5, 27.5), QPointF(35, 31));
}

// The icon is drawn in 55-point units scaled to px. For example, px 110 scales by 2 and px 57 by
// 57/55 ≈ 1.036.
QImage paint(const Icon &icon, int px)
{
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    // A transparent fill leaves the corners outside the rounded tile see-through in the
    // alpha-carrying format.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(px / 55.0, px / 55.0);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, 55, 55), 10, 10);
    QLinearGradient g(QPointF(0, 0), QPointF(0, 55));
    g.setColorAt(0, icon.top);
    g.setColorAt(1, icon.bottom);
    p.fillPath(tile, g);
    // save and restore limit the clip to the gloss, so the glyph is painted without it.
    p.save();
    p.setClipPath(tile);
    QPainterPath gloss;
    // The ellipse spans y from -38 to 24, so only its lower part falls on the tile, lightening
    // roughly the top 24 points.
    gloss.addEllipse(QRectF(-20, -38, 95, 62));
    p.fillPath(gloss, QColor(255, 255, 255, 45));
    p.restore();
    icon.glyph(p);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform must be set before QGuiApplication is built so the tool runs without
    // a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit code 2 means wrong usage; 1 means at least one image failed to save.
    if (argc != 2) {
        std::fprintf(stderr, "usage: velm-demo-icons FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The result of mkpath is not checked; if the folder cannot be made, the saves into it fail
    // and are counted below.
    QDir().mkpath(dir);
    const Icon icons[] = {{"quandel", QColor(196, 58, 62), QColor(92, 18, 28), face},
                          {"booth", QColor(80, 140, 200), QColor(30, 60, 110), camera},
                          {"starlight", QColor(60, 50, 120), QColor(20, 16, 50), star},
                          {"whiskers", QColor(230, 190, 120), QColor(170, 110, 50), moustache},
                          {"timer", QColor(120, 200, 150), QColor(40, 110, 80), timerGlyph}};
    int failures = 0;
    for (const Icon &icon : icons) {
        const QString base = dir + QLatin1Char('/') + QString::fromLatin1(icon.name);
        failures += paint(icon, 55).save(base + QStringLiteral(".png")) ? 0 : 1;
        failures += paint(icon, 110).save(base + QStringLiteral("@2x.png")) ? 0 : 1;
    }
    // The sibling applications' icons of the special-offer screen: icon_<scheme>_57.png.
    const Icon siblings[] = {{"trevolo", QColor(226, 110, 140), QColor(140, 30, 70), face},
                             {"ostrel", QColor(170, 160, 150), QColor(80, 70, 64), face},
                             {"pendral", QColor(240, 170, 90), QColor(170, 90, 30), face},
                             {"ilvex", QColor(90, 130, 200), QColor(30, 50, 110), face},
                             {"quandel", QColor(196, 58, 62), QColor(92, 18, 28), face},
                             {"borvane", QColor(230, 190, 120), QColor(170, 110, 50), moustache}};
    for (const Icon &icon : siblings) {
        const QString base = dir + QStringLiteral("/icon_") + QString::fromLatin1(icon.name) + QStringLiteral("_57");
        failures += paint(icon, 57).save(base + QStringLiteral(".png")) ? 0 : 1;
        failures += paint(icon, 114).save(base + QStringLiteral("@2x.png")) ? 0 : 1;
    }
    return failures ? 1 : 0;
}
