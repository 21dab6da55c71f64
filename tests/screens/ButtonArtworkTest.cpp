// The round source buttons as the bundle holds them: the gloss on their upper half stays
// inside the circle, so no grey corners show on the screen behind the button.
#include "Bundle.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

TEST(ButtonArtwork, TheGlossOfARoundButtonStaysInsideItsCircle)
{
    // The photo-source screen's (phone, both scales) and the tablet home's round buttons.
    const char *names[] = {"choose-bt-library.png", "choose-bt-library@2x.png", "choose-bt-camera.png",
                           "home-bt-library-ipad.png", "home-bt-camera-ipad.png"};
    int checked = 0;
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const QString path = Bundle::path(QString::fromLatin1(name));
        if (path.isEmpty() && QByteArray(name).contains("@2x"))
            continue;
        const QImage img = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(img.isNull());
        ++checked;
        // The circle from its opaque body: the widest columns and the first row.
        int left = img.width(), right = -1, top = img.height();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                }
        ASSERT_GT(right, left);
        const double r = (right - left + 1) / 2.0;
        const double cx = left + r, cy = top + r;
        // Above the centre nothing but the body is drawn (the shadow falls below it): every
        // pixel more than 1.5 pixels outside the circle is clear.
        int outside = 0;
        for (int y = 0; y < int(cy); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d > r + 1.5 && qAlpha(img.pixel(x, y)) > 8)
                    ++outside;
            }
        EXPECT_EQ(outside, 0);
    }
    EXPECT_GE(checked, 4);
}
