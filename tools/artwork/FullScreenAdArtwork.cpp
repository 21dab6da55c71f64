// The close button of the full-screen advertisement and of the banners, "ad-banner-bt-close":
// a dark disc with a light rim and a cross, 44 points.
#include "ScreenPaint.h"

namespace velm::artwork::screenart {
namespace {

QImage paintClose(double scale)
{
    return paintCloseDisc({44, 70, 18, QPointF(-4, -6), 22, QColor(80, 70, 66), QColor(20, 16, 14), palette::cream,
                           16.5, 3.4, 6.5},
                          scale);
}

const bool registered = [] {
    registerScaled(QStringLiteral("ad-banner-bt-close.png"), [](double s) { return paintClose(s); });
    return true;
}();

} // namespace
} // namespace velm::artwork::screenart
