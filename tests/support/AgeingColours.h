#pragma once
// Mean colours of image regions, and the ageing's final desaturation applied to them: what the
// ageing's tests measure a result against.
#include "TestEnvironment.h"

#include <QImage>
#include <QRect>
#include <cmath>

namespace velm::test {

struct Colour {
    double r = 0, g = 0, b = 0;
};

// The mean colour of area in img.
inline Colour meanOf(const QImage &img, const QRect &area)
{
    const ChannelMeans m = regionMean(img, area);
    return {m.r, m.g, m.b};
}

// The ageing's last step on a colour: each channel pulled 60 % of the way to the mean.
inline Colour desaturated(Colour c)
{
    const double g = (c.r + c.g + c.b) / 3;
    return {c.r - (c.r - g) * 0.6, c.g - (c.g - g) * 0.6, c.b - (c.b - g) * 0.6};
}

// The straight-line distance between two colours, in 0..255 units.
inline double distance(Colour a, Colour b)
{
    return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b);
}

} // namespace velm::test
