#pragma once
// The "free"/"new" ribbon laid over the top-left corner of an application or filter icon: the
// upper-left triangle of its square with the outer corner rounded, a two-colour gradient that
// ends on the diagonal, and a short italic word along the diagonal. Drawn once, when made, at
// the screen's scale.
//
//   new MoreAppsBadge(QRectF(0, 0, 35, 35), start, end, text, 0.5f, QStringLiteral("free"), icon);
//
// The lengths scale with the width W (radius 8·W/35, text origin 5.5·W/35, font 13.5·W/35);
// the text rectangle (−20, 0, 40, 15) does not, so a long word wraps or is cut within it.
// Colours are taken opaque; a null colour is replaced by the fixed colours (fixedStart ...).
//
// Thread safety: render() may run on any thread; the view is main thread only.
#include "ImageView.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

namespace velm {

class MoreAppsBadge : public ui::ImageView {
    Q_OBJECT
public:
    // The colours used where the list gives none.
    static QColor fixedStart() { return QColor(35, 26, 17); }
    static QColor fixedEnd() { return QColor(73, 63, 52); }
    static QColor fixedText() { return QColor(229, 205, 165); }

    MoreAppsBadge(const QRectF &frame, const QColor &colorStart, const QColor &colortEnd, const QColor &colorText,
                  float shadowOpacity, const QString &text, QWidget *parent = nullptr);

    // The badge of size points at scale (pixels = points × scale, device pixel ratio = scale).
    static QImage render(const QSizeF &points, double scale, QColor start, QColor end, QColor textColour, float shadowOpacity,
                         const QString &text);
};

} // namespace velm
