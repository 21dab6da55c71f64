// Draws the sample house-ad images of the local demo content server (scripts/demo-server): a
// poster for the home banner at each device's size and scale, into the folder given.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// A curled moustache centred on c, w points wide.
QPainterPath moustache(QPointF c, double w)
{
    const double k = w / 37.0;
    QPainterPath m;
    m.moveTo(0, 0);
    m.cubicTo(-5.5, -7, -15.5, -5, -18.5, 3);
    m.cubicTo(-13.5, 0, -9.5, 7, 0, 4);
    m.cubicTo(9.5, 7, 13.5, 0, 18.5, 3);
    m.cubicTo(15.5, -5, 5.5, -7, 0, 0);
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(k, k);
    return t.map(m);
}

// The poster, drawn in points over a size of w x h.
QImage poster(double w, double h, double scale)
{
    QImage img(int(w * scale + 0.5), int(h * scale + 0.5), QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(238, 196, 128));
    sky.setColorAt(1, QColor(168, 100, 44));
    p.fillRect(QRectF(0, 0, w, h), sky);
    // Rays from behind the moustache.
    const QPointF centre(w / 2, h * 0.46);
    p.save();
    p.translate(centre);
    for (int i = 0; i < 16; ++i) {
        QPainterPath ray;
        ray.moveTo(0, 0);
        ray.lineTo(-w * 0.09, -h);
        ray.lineTo(w * 0.09, -h);
        ray.closeSubpath();
        p.fillPath(ray, QColor(255, 240, 200, 40));
        p.rotate(360.0 / 16);
    }
    p.restore();
    QRadialGradient glow(centre, w * 0.42);
    glow.setColorAt(0, QColor(255, 248, 225, 200));
    glow.setColorAt(1, QColor(255, 248, 225, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);
    const QPainterPath m = moustache(centre, w * 0.62);
    p.fillPath(m.translated(0, w * 0.015), QColor(60, 30, 10, 90));
    p.fillPath(m, QColor(58, 34, 22));

    QFont title(QStringLiteral("DejaVu Serif"));
    title.setBold(true);
    title.setItalic(true);
    title.setPixelSize(int(w * 0.16));
    const QString name = QStringLiteral("Whiskers");
    // The banner's close button (44 points, 10 from the right edge, 14 from the top) stands
    // over the title's line: the title keeps clear of it on both sides.
    const double titleRoom = w - 2 * (44 + 10 + 4);
    while (title.pixelSize() > 12 && QFontMetricsF(title).horizontalAdvance(name) > titleRoom)
        title.setPixelSize(title.pixelSize() - 1);
    QPainterPath word;
    word.addText(QPointF((w - QFontMetricsF(title).horizontalAdvance(name)) / 2, h * 0.22), title, name);
    p.fillPath(word.translated(0, 2), QColor(90, 40, 10, 110));
    p.fillPath(word, QColor(92, 18, 28));

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(int(w * 0.058));
    p.setFont(line);
    p.setPen(QColor(70, 30, 12));
    p.drawText(QRectF(0, h * 0.62, w, h * 0.1), Qt::AlignCenter, QStringLiteral("A moustache on any photo"));

    // The "get it" pill.
    const QRectF pill(w * 0.24, h * 0.76, w * 0.52, h * 0.11);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    QLinearGradient body(pill.topLeft(), pill.bottomLeft());
    body.setColorAt(0, QColor(196, 58, 62));
    body.setColorAt(1, QColor(110, 16, 26));
    p.fillPath(pillPath.translated(0, 2), QColor(80, 30, 10, 90));
    p.fillPath(pillPath, body);
    QFont button(QStringLiteral("DejaVu Sans"));
    button.setBold(true);
    button.setPixelSize(int(w * 0.066));
    p.setFont(button);
    p.setPen(QColor(255, 240, 210));
    p.drawText(pill, Qt::AlignCenter, QStringLiteral("Free this week"));
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velm-demo-banners FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    struct Size {
        const char *name;
        double w, h, scale;
    };
    // The home banner is 254 x 284 points on a phone and 336 x 560 on a tablet.
    const Size sizes[] = {{"whiskers-home.png", 254, 284, 1},
                          {"whiskers-home@2x.png", 254, 284, 2},
                          {"whiskers-home-ipad.png", 336, 560, 1},
                          {"whiskers-home-ipad@2x.png", 336, 560, 2}};
    int failures = 0;
    for (const Size &s : sizes)
        failures += poster(s.w, s.h, s.scale).save(dir + QLatin1Char('/') + QString::fromLatin1(s.name)) ? 0 : 1;
    return failures ? 1 : 0;
}
