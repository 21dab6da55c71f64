#include "MoreAppsBadge.h"

#include "DeviceProfile.h"
#include "ShadowPainting.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace velm {

namespace {

QColor opaque(const QColor &c, const QColor &fallback)
{
    const QColor use = c.isValid() ? c : fallback;
    return QColor(use.red(), use.green(), use.blue());
}

} // namespace

QImage MoreAppsBadge::render(const QSizeF &points, double scale, QColor start, QColor end, QColor textColour, float shadowOpacity,
                             const QString &text)
{
    const double W = points.width(), H = points.height();
    const QSize pixels(std::max(1, int(std::lround(W * scale))), std::max(1, int(std::lround(H * scale))));
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (W <= 0 || H <= 0)
        return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(pixels.width() / W, pixels.height() / H);

    // The upper-left triangle with its (0, 0) corner rounded by r.
    const double r = 8.0 * W / 35.0;
    QPainterPath clip;
    clip.moveTo(0, H);
    clip.lineTo(W, 0);
    clip.lineTo(r, 0);
    clip.arcTo(QRectF(0, 0, 2 * r, 2 * r), 90, 90);
    clip.lineTo(0, H);
    clip.closeSubpath();
    // The gradient is not extended past its ends: only the band between the line through (0, 0)
    // and the line through (W/2, H/2), both across the direction (W/2, H/2), is painted (the whole
    // triangle for a square badge).
    const QPointF d(W / 2, H / 2);
    const double len2 = d.x() * d.x() + d.y() * d.y();
    const QPointF across(-d.y(), d.x());
    const double big = 4.0 * (W + H) / std::sqrt(len2);
    QPainterPath band;
    band.moveTo(across * big);
    band.lineTo(across * big + d);
    band.lineTo(-across * big + d);
    band.lineTo(-across * big);
    band.closeSubpath();
    p.setClipPath(clip.intersected(band));
    QLinearGradient g(QPointF(0, 0), d);
    g.setColorAt(0, opaque(start, fixedStart()));
    g.setColorAt(1, opaque(end, fixedEnd()));
    p.fillRect(QRectF(0, 0, W, H), g);

    // The word along the diagonal, with its shadow.
    const float alpha = std::isfinite(shadowOpacity) ? std::clamp(shadowOpacity, 0.0f, 1.0f) : 0.0f;
    p.translate(5.5 * W / 35.0, 5.5 * W / 35.0);
    p.rotate(-45.0);
    // Sizes are in points, the painter's units; the image's dots per inch turn them into font
    // points.
    QFont font(QStringLiteral("Georgia"));
    font.setStyleHint(QFont::Serif);
    font.setItalic(true);
    font.setPointSizeF(std::max(0.5, 13.5 * W / 35.0) * 72.0 / img.logicalDpiY());
    p.setFont(font);
    p.setPen(opaque(textColour, fixedText()));
    ShadowPainting::draw(p, pixels, QPointF(-scale, -scale), scale, QColor(0, 0, 0, int(std::lround(alpha * 255))),
                         [&text](QPainter &lp) {
                             lp.drawText(QRectF(-20, 0, 40, 15), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
                         });
    p.end();
    img.setDevicePixelRatio(scale);
    return img;
}

MoreAppsBadge::MoreAppsBadge(const QRectF &frame, const QColor &colorStart, const QColor &colortEnd, const QColor &colorText,
                             float shadowOpacity, const QString &text, QWidget *parent)
    : ui::ImageView(QPixmap(), parent)
{
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const double scale = DeviceProfile::current().screenScale();
    setImage(QPixmap::fromImage(render(frame.size(), scale, colorStart, colortEnd, colorText, shadowOpacity, text)));
}

} // namespace velm
