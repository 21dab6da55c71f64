// The canvas beyond a photo's edges: the photo's edge band mirrored, blurred more with
// distance, without a seam at the edge, the corners filled, the photo's own pixels untouched.
#include "Image.h"
#include "PhotoDrawing.h"
#include "PhotoExtension.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace velm;

namespace {

const QSize kCanvas(640, 960);
// The photo drawn 100 px in from the left and right, 150 px from the top and bottom.
const QRect kPhotoAt(100, 150, 440, 660);

// Seeded noise: every pixel its own grey level, so blur shows as lost detail.
QImage noisePhoto(QSize size)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 255);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int v = level(random);
            img.setPixel(x, y, qRgb(v, v, v));
        }
    return img;
}

// Red a smooth wave across the photo (period 40 px), green a slow ramp down it.
QImage wavePhoto(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(int(std::lround(128 + 100 * std::sin(2 * M_PI * x / 40.0))),
                                    y * 255 / (size.height() - 1), 60));
    return img;
}

// Four colours, one to each quarter.
QImage quartersPhoto(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    const int hw = size.width() / 2, hh = size.height() / 2;
    p.fillRect(0, 0, hw, hh, QColor(220, 20, 20));
    p.fillRect(hw, 0, size.width() - hw, hh, QColor(20, 200, 20));
    p.fillRect(0, hh, hw, size.height() - hh, QColor(20, 20, 220));
    p.fillRect(hw, hh, size.width() - hw, size.height() - hh, QColor(230, 220, 30));
    return img;
}

// The photo drawn on the canvas as a crop draws it, before and after the extension.
struct Drawn {
    QImage before, after;
};

Drawn drawAndExtend(const QImage &photo, const QRectF &at)
{
    Drawn d;
    d.before = PhotoDrawing::drawUpright(Image(photo), kCanvas, at);
    d.after = PhotoExtension::extend(d.before, at);
    return d;
}

// Mean absolute difference of a channel between vertical neighbours in a column span.
double verticalDetail(const QImage &img, int x0, int x1, int y0, int y1)
{
    double sum = 0;
    int n = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y + 1 < y1; ++y, ++n)
            sum += std::abs(qRed(img.pixel(x, y)) - qRed(img.pixel(x, y + 1)));
    return n ? sum / n : 0;
}

} // namespace

TEST(PhotoExtension, PhotoPixelsStayAndEveryOtherPixelIsFilled)
{
    struct Row {
        const char *what;
        QRectF at;
    };
    const Row rows[] = {
        {"bands on all four sides", QRectF(kPhotoAt)},
        {"left and right only", QRectF(70, -20, 500, 1000)},
        {"a fractional edge", QRectF(100.4, 150.6, 439.2, 659.1)},
        {"the photo off-centre to the right", QRectF(300, 0, 400, 960)},
        {"the photo covers the canvas", QRectF(-10, -10, 700, 1000)},
    };
    const QImage photo = noisePhoto(QSize(440, 660));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const Drawn d = drawAndExtend(photo, r.at);
        ASSERT_EQ(d.after.size(), kCanvas);
        const QRect covered = PhotoExtension::coveredPixels(kCanvas, r.at);
        ASSERT_FALSE(covered.isEmpty());
        int changed = 0, unfilled = 0;
        for (int y = 0; y < kCanvas.height(); ++y)
            for (int x = 0; x < kCanvas.width(); ++x) {
                if (covered.contains(x, y))
                    changed += d.after.pixel(x, y) != d.before.pixel(x, y);
                else
                    unfilled += qAlpha(d.after.pixel(x, y)) != 255;
            }
        EXPECT_EQ(changed, 0) << "photo pixels changed";
        EXPECT_EQ(unfilled, 0) << "pixels beyond the photo left empty";
    }
    EXPECT_EQ(PhotoExtension::coveredPixels(kCanvas, QRectF(100.4, 150.6, 439.2, 659.1)), QRect(101, 151, 438, 658));
}

TEST(PhotoExtension, TheEdgeBandIsMirroredAcrossEachEdge)
{
    const Drawn d = drawAndExtend(wavePhoto(QSize(440, 660)), QRectF(kPhotoAt));
    const int left = kPhotoAt.left(), right = kPhotoAt.right(), top = kPhotoAt.top();
    const int y = 480;
    // Near the edge the blur is slight: the pixel j columns out is the photo's pixel j columns
    // in (its mirror image), within what a slight blur takes off a 40-pixel wave.
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(qRed(d.after.pixel(left - 1 - j, y)), qRed(d.after.pixel(left + j, y)), 12);
        EXPECT_NEAR(qRed(d.after.pixel(right + 1 + j, y)), qRed(d.after.pixel(right - j, y)), 12);
        EXPECT_NEAR(qGreen(d.after.pixel(320, top - 1 - j)), qGreen(d.after.pixel(320, top + j)), 3);
    }
    // Not one edge column repeated: the wave carries on beyond the edge (a smear would hold
    // the edge column's value; the wave spans 200 levels).
    int lowest = 255, highest = 0;
    for (int x = left - 20; x < left; ++x) {
        lowest = std::min(lowest, qRed(d.after.pixel(x, y)));
        highest = std::max(highest, qRed(d.after.pixel(x, y)));
    }
    EXPECT_GT(highest - lowest, 50);
}

TEST(PhotoExtension, BlurGrowsWithDistanceFromTheEdge)
{
    const Drawn d = drawAndExtend(noisePhoto(QSize(440, 660)), QRectF(kPhotoAt));
    const int left = kPhotoAt.left();
    const double photo = verticalDetail(d.after, left, left + 20, 300, 700);
    const double near = verticalDetail(d.after, left - 1, left, 300, 700);
    const double middle = verticalDetail(d.after, left - 30, left - 25, 300, 700);
    const double far = verticalDetail(d.after, 0, 8, 300, 700);
    EXPECT_GT(near, 0.5 * photo) << "next to the edge the photo's detail carries on";
    EXPECT_LT(middle, 0.6 * near);
    EXPECT_LT(far, 0.5 * middle);
    EXPECT_LT(far, 0.1 * photo);
}

TEST(PhotoExtension, NoSeamAtAnyEdge)
{
    const Drawn d = drawAndExtend(noisePhoto(QSize(440, 660)), QRectF(kPhotoAt));
    const QImage &img = d.after;
    const int l = kPhotoAt.left(), r = kPhotoAt.right(), t = kPhotoAt.top(), b = kPhotoAt.bottom();
    // The step across an edge against the photo's own step between neighbours.
    double across = 0, inside = 0;
    int n = 0;
    for (int y = t + 10; y < b - 10; ++y, ++n) {
        across += std::abs(qRed(img.pixel(l - 1, y)) - qRed(img.pixel(l, y)));
        across += std::abs(qRed(img.pixel(r + 1, y)) - qRed(img.pixel(r, y)));
        inside += std::abs(qRed(img.pixel(l + 1, y)) - qRed(img.pixel(l, y)));
        inside += std::abs(qRed(img.pixel(r - 1, y)) - qRed(img.pixel(r, y)));
    }
    for (int x = l + 10; x < r - 10; ++x, ++n) {
        across += std::abs(qRed(img.pixel(x, t - 1)) - qRed(img.pixel(x, t)));
        across += std::abs(qRed(img.pixel(x, b + 1)) - qRed(img.pixel(x, b)));
        inside += std::abs(qRed(img.pixel(x, t + 1)) - qRed(img.pixel(x, t)));
        inside += std::abs(qRed(img.pixel(x, b - 1)) - qRed(img.pixel(x, b)));
    }
    EXPECT_LT(across / n, 0.5 * inside / n);
}

TEST(PhotoExtension, CornersTakeThePhotosNearestCorner)
{
    const Drawn d = drawAndExtend(quartersPhoto(QSize(440, 660)), QRectF(kPhotoAt));
    struct Corner {
        QPoint at;
        QColor expected;
    };
    const Corner corners[] = {
        {{0, 0}, QColor(220, 20, 20)},
        {{639, 0}, QColor(20, 200, 20)},
        {{0, 959}, QColor(20, 20, 220)},
        {{639, 959}, QColor(230, 220, 30)},
        {{50, 75}, QColor(220, 20, 20)},
    };
    for (const Corner &c : corners) {
        const QColor got = d.after.pixelColor(c.at);
        EXPECT_NEAR(got.red(), c.expected.red(), 6) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(got.green(), c.expected.green(), 6) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(got.blue(), c.expected.blue(), 6) << c.at.x() << "," << c.at.y();
    }
}
