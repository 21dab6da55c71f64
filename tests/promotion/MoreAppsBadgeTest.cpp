// The ribbon badge, measured on its pixels: gradient from the corner to the diagonal, the
// lower-right half left transparent, the rounded corner, and sizes that follow the width.
#include "MoreAppsBadge.h"
#include "PromotionTestSupport.h"

#include <cmath>

using namespace velm;
using namespace velm::test;

namespace {

QColor at(const QImage &img, double xPoints, double yPoints, double scale)
{
    return QColor::fromRgba(img.pixel(int(xPoints * scale), int(yPoints * scale)));
}

TEST(MoreAppsBadge, RedCornerBlueDiagonalTransparentLowerRight)
{
    for (const double scale : {1.0, 2.0}) {
        const QImage img = MoreAppsBadge::render(QSizeF(35, 35), scale, QColor(255, 0, 0), QColor(0, 0, 255), QColor(255, 255, 255),
                                                 0.0f, QString());
        ASSERT_EQ(img.size(), QSize(int(35 * scale), int(35 * scale)));
        EXPECT_DOUBLE_EQ(img.devicePixelRatio(), scale);
        // The gradient runs along (1, 1) from (0, 0) to (17.5, 17.5): at a point (x, y) its
        // position is (x + y) / 35, read at the sampled pixel's centre.
        struct Sample {
            double x, y;
        };
        for (const Sample s : {Sample{6, 4}, Sample{10, 10}, Sample{20, 8}, Sample{3, 25}}) {
            const double cx = (int(s.x * scale) + 0.5) / scale, cy = (int(s.y * scale) + 0.5) / scale;
            const double t = (cx + cy) / 35.0;
            const QColor c = at(img, s.x, s.y, scale);
            EXPECT_EQ(c.alpha(), 255) << s.x << "," << s.y;
            EXPECT_NEAR(c.red(), 255 * (1 - t), 6) << s.x << "," << s.y;
            EXPECT_NEAR(c.blue(), 255 * t, 6) << s.x << "," << s.y;
            EXPECT_NEAR(c.green(), 0, 2);
        }
        // The lower-right half is empty, and so is the very corner outside the rounding
        // (radius 8 around (8, 8)).
        const auto means = regionMean(img, QRect(int(20 * scale), int(20 * scale), int(15 * scale), int(15 * scale)));
        EXPECT_EQ(means.a, 0.0);
        EXPECT_EQ(at(img, 30, 30, scale).alpha(), 0);
        EXPECT_EQ(at(img, 0.5, 0.5, scale).alpha(), 0);
        EXPECT_EQ(at(img, 8, 0.5, scale).alpha(), 255);
        EXPECT_EQ(at(img, 2, 8, scale).alpha(), 255);
    }
}

TEST(MoreAppsBadge, TheWordIsDrawnInTheTextColourAlongTheDiagonal)
{
    const QImage plain = MoreAppsBadge::render(QSizeF(35, 35), 2.0, QColor(0, 0, 0), QColor(0, 0, 0), QColor(255, 255, 0), 0.0f, QString());
    const QImage word = MoreAppsBadge::render(QSizeF(35, 35), 2.0, QColor(0, 0, 0), QColor(0, 0, 0), QColor(255, 255, 0), 0.0f,
                                              QStringLiteral("free"));
    // Text pixels: yellow over black, inside the triangle only.
    int yellow = 0, outside = 0;
    for (int y = 0; y < word.height(); ++y)
        for (int x = 0; x < word.width(); ++x) {
            const QColor c = QColor::fromRgba(word.pixel(x, y));
            if (c.red() > 128 && c.green() > 128 && c.blue() < 64) {
                ++yellow;
                if (x + y > word.width())
                    ++outside;
            }
        }
    EXPECT_GT(yellow, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(meanAbsDifference(plain, word), 0.5);
}

TEST(MoreAppsBadge, AWiderBadgeScalesTheCornerWithItsWidth)
{
    // Width 70: radius 16. A point 2 points in from the top, 6 in from the left lies outside the
    // rounding at radius 16 but would be inside at radius 8.
    const QImage wide = MoreAppsBadge::render(QSizeF(70, 40), 1.0, QColor(255, 0, 0), QColor(255, 0, 0), QColor(255, 255, 255),
                                              0.0f, QString());
    EXPECT_EQ(wide.size(), QSize(70, 40));
    EXPECT_EQ(at(wide, 3, 2, 1.0).alpha(), 0);
    EXPECT_EQ(at(wide, 18, 2, 1.0).alpha(), 255);
    // The triangle's lower corner follows the height: (0, 40) to (70, 0).
    EXPECT_EQ(at(wide, 10, 36, 1.0).alpha(), 0);
    EXPECT_EQ(at(wide, 5, 30, 1.0).alpha(), 255);
    // The gradient is not extended: past the line through (35, 20) across (35, 20), where
    // 35 x + 20 y > 35² + 20², nothing is painted even inside the triangle.
    EXPECT_LT(60.5 / 70 + 3.5 / 40, 1.0);
    EXPECT_GT(35 * 60.5 + 20 * 3.5, 35 * 35 + 20 * 20);
    EXPECT_EQ(at(wide, 60, 3, 1.0).alpha(), 0);
    EXPECT_EQ(at(wide, 40, 3, 1.0).alpha(), 255);
}

TEST(MoreAppsBadge, MissingColoursUseTheFixedOnes)
{
    const QImage img = MoreAppsBadge::render(QSizeF(35, 35), 1.0, QColor(), QColor(), QColor(), 0.5f, QString());
    const QColor corner = at(img, 5, 5, 1.0);
    const double t = 10.0 / 35.0;
    EXPECT_NEAR(corner.red(), 35 + t * (73 - 35), 4);
    EXPECT_NEAR(corner.green(), 26 + t * (63 - 26), 4);
    EXPECT_NEAR(corner.blue(), 17 + t * (52 - 17), 4);
}

} // namespace
