// The canvas beyond a photo's edges: a calm backdrop of the photo's own colours, within the
// lightness of its border, with no sharp detail, taking the photo's colour next to its edges;
// the photo's edge feathered into it without a step, the face's pixels untouched.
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

Drawn drawAndExtend(const QImage &photo, const QRectF &at, const QRectF &keep = QRectF())
{
    Drawn d;
    d.before = PhotoDrawing::drawUpright(Image(photo), kCanvas, at);
    d.after = PhotoExtension::extend(d.before, at, keep);
    return d;
}

} // namespace

TEST(PhotoExtension, PhotoPixelsAwayFromTheFillAndOnTheFaceStayAndEveryOtherPixelIsFilled)
{
    struct Row {
        const char *what;
        QRectF at;
        QRectF keep;  // the face
    };
    const Row rows[] = {
        {"bands on all four sides", QRectF(kPhotoAt), QRectF()},
        {"left and right only", QRectF(70, -20, 500, 1000), QRectF()},
        {"a fractional edge", QRectF(100.4, 150.6, 439.2, 659.1), QRectF()},
        {"the photo off-centre to the right", QRectF(300, 0, 400, 960), QRectF()},
        {"the photo covers the canvas", QRectF(-10, -10, 700, 1000), QRectF()},
        {"a face reaching the top edge", QRectF(kPhotoAt), QRectF(150, 150, 340, 400)},
    };
    const QImage photo = noisePhoto(QSize(440, 660));
    // How far into the photo its edge is feathered into the fill.
    const double feather = PhotoExtension::kPhotoFeatherShare * kCanvas.width();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const Drawn d = drawAndExtend(photo, r.at, r.keep);
        ASSERT_EQ(d.after.size(), kCanvas);
        const QRect covered = PhotoExtension::coveredPixels(kCanvas, r.at);
        ASSERT_FALSE(covered.isEmpty());
        // A pixel's distance from the nearest side of the photo with fill beyond it.
        auto fromFill = [&](int x, int y) {
            double d = 1e9;
            if (covered.top() > 0)
                d = std::min(d, double(y - covered.top()));
            if (covered.bottom() < kCanvas.height() - 1)
                d = std::min(d, double(covered.bottom() - y));
            if (covered.left() > 0)
                d = std::min(d, double(x - covered.left()));
            if (covered.right() < kCanvas.width() - 1)
                d = std::min(d, double(covered.right() - x));
            return d;
        };
        int changed = 0, changedOnFace = 0, unfilled = 0;
        for (int y = 0; y < kCanvas.height(); ++y)
            for (int x = 0; x < kCanvas.width(); ++x) {
                const bool differs = d.after.pixel(x, y) != d.before.pixel(x, y);
                if (covered.contains(x, y)) {
                    changed += differs && fromFill(x, y) >= feather;
                    changedOnFace += differs && r.keep.contains(QPointF(x + 0.5, y + 0.5));
                } else {
                    unfilled += qAlpha(d.after.pixel(x, y)) != 255;
                }
            }
        EXPECT_EQ(changed, 0) << "photo pixels beyond the feather changed";
        EXPECT_EQ(changedOnFace, 0) << "pixels of the face changed";
        EXPECT_EQ(unfilled, 0) << "pixels beyond the photo left empty";
    }
    EXPECT_EQ(PhotoExtension::coveredPixels(kCanvas, QRectF(100.4, 150.6, 439.2, 659.1)), QRect(101, 151, 438, 658));
}

namespace {


// A close-up whose border (the outer 30 px) is a dark wall on the left and a blue-grey one on
// the right, with a bright forehead from 30 px below the top edge and two lamps just inside the
// top corners: what the photo shows inside must not glow in the fill.
QImage closeUpWithBrightInside(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, size.width() / 2, size.height(), QColor(50, 45, 40));
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), QColor(90, 110, 130));
    p.fillRect(QRect(110, 30, 220, 300), QColor(235, 200, 170));
    p.fillRect(QRect(32, 32, 50, 50), QColor(255, 255, 240));
    p.fillRect(QRect(size.width() - 82, 32, 50, 50), QColor(255, 255, 240));
    return img;
}

double luma(QRgb c)
{
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

double meanLuma(const QImage &img, const QRect &r)
{
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += luma(img.pixel(x, y));
    return sum / (double(r.width()) * r.height());
}

} // namespace

TEST(PhotoExtension, NoRegionOfTheFillIsDarkerOrLighterThanThePhotosBorder)
{
    struct Row {
        const char *what;
        QImage photo;
    };
    const Row rows[] = {
        {"a bright forehead and lamps inside a dark border", closeUpWithBrightInside(QSize(440, 660))},
        {"seeded noise", noisePhoto(QSize(440, 660))},
        {"a smooth wave", wavePhoto(QSize(440, 660))},
    };
    // How far a region of the fill may stray from the border's darkest and lightest pieces.
    constexpr double kBound = 20;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const Drawn d = drawAndExtend(r.photo, QRectF(kPhotoAt));
        // The border: the photo's outer 8 px, in pieces of 40 px along each side.
        double darkest = 255, lightest = 0;
        for (int i = 0; i + 40 <= kPhotoAt.width(); i += 40)
            for (const QRect &piece : {QRect(kPhotoAt.left() + i, kPhotoAt.top(), 40, 8),
                                       QRect(kPhotoAt.left() + i, kPhotoAt.bottom() - 7, 40, 8)}) {
                darkest = std::min(darkest, meanLuma(d.after, piece));
                lightest = std::max(lightest, meanLuma(d.after, piece));
            }
        for (int i = 0; i + 40 <= kPhotoAt.height(); i += 40)
            for (const QRect &piece : {QRect(kPhotoAt.left(), kPhotoAt.top() + i, 8, 40),
                                       QRect(kPhotoAt.right() - 7, kPhotoAt.top() + i, 8, 40)}) {
                darkest = std::min(darkest, meanLuma(d.after, piece));
                lightest = std::max(lightest, meanLuma(d.after, piece));
            }
        // Every 20 x 20 region of the fill.
        int strays = 0;
        double worst = 0;
        for (int y = 0; y + 20 <= kCanvas.height(); y += 10)
            for (int x = 0; x + 20 <= kCanvas.width(); x += 10) {
                const QRect region(x, y, 20, 20);
                if (region.intersects(kPhotoAt))
                    continue;
                const double m = meanLuma(d.after, region);
                const double off = std::max(darkest - m, m - lightest);
                if (off > kBound) {
                    ++strays;
                    worst = std::max(worst, off);
                }
            }
        EXPECT_EQ(strays, 0) << "regions beyond the border's range [" << darkest << ", " << lightest
                             << "], the worst by " << worst;
    }
}

TEST(PhotoExtension, TheFillHoldsNoSharpDetail)
{
    // Every pixel of the photo its own grey: none of that detail may show in the fill.
    const Drawn d = drawAndExtend(noisePhoto(QSize(440, 660)), QRectF(kPhotoAt));
    double sum = 0, most = 0;
    int n = 0;
    for (int y = 0; y + 1 < kCanvas.height(); ++y)
        for (int x = 0; x + 1 < kCanvas.width(); ++x) {
            if (kPhotoAt.contains(x, y) || kPhotoAt.contains(x + 1, y) || kPhotoAt.contains(x, y + 1))
                continue;
            for (const QPoint next : {QPoint(x + 1, y), QPoint(x, y + 1)}) {
                const double step = std::abs(luma(d.after.pixel(x, y)) - luma(d.after.pixel(next)));
                sum += step;
                most = std::max(most, step);
                ++n;
            }
        }
    EXPECT_LT(sum / n, 0.5) << "mean step between neighbours";
    EXPECT_LE(most, 3.0) << "largest step between neighbours";
}

namespace {

// A pixel's distance from the photo drawn at kPhotoAt (0 on it).
double beyondPhoto(int x, int y)
{
    const int dx = std::max({kPhotoAt.left() - x, x - kPhotoAt.right(), 0});
    const int dy = std::max({kPhotoAt.top() - y, y - kPhotoAt.bottom(), 0});
    return std::hypot(double(dx), double(dy));
}

// Calls f(x, y) for every pixel of the fill beyond the feather, where only the backdrop shows.
template <typename F>
void forEachBackdropPixel(F f)
{
    const double feather = PhotoExtension::kFeatherShare * kCanvas.width();
    for (int y = 0; y < kCanvas.height(); ++y)
        for (int x = 0; x < kCanvas.width(); ++x)
            if (beyondPhoto(x, y) > feather + 1)
                f(x, y);
}

} // namespace

TEST(PhotoExtension, TheBackdropIsMovedTowardGrey)
{
    // A photo of one saturated colour: its border's mean is its own colour, so the backdrop is
    // that colour moved kMuteToGrey of the way to grey, which leaves the channels' differences
    // 1 - kMuteToGrey of what they were (an even shift within the border's lightness keeps them).
    const QColor red(220, 40, 40);
    QImage photo(QSize(440, 660), QImage::Format_ARGB32_Premultiplied);
    photo.fill(red);
    const Drawn d = drawAndExtend(photo, QRectF(kPhotoAt));
    const double kept = 1 - PhotoExtension::kMuteToGrey;
    const double wantRedOverGreen = kept * (red.red() - red.green());
    const double wantLightness = luma(red.rgb());
    double worstSpread = 0, worstLightness = 0;
    forEachBackdropPixel([&](int x, int y) {
        const QRgb p = d.after.pixel(x, y);
        worstSpread = std::max(worstSpread, std::abs((qRed(p) - qGreen(p)) - wantRedOverGreen));
        worstSpread = std::max(worstSpread, std::abs((qRed(p) - qBlue(p)) - wantRedOverGreen));
        worstLightness = std::max(worstLightness, std::abs(luma(p) - wantLightness));
    });
    EXPECT_LE(worstSpread, 1.5) << "red over green and blue, against " << wantRedOverGreen;
    EXPECT_LE(worstLightness, 1.5) << "lightness, against " << wantLightness;
}

TEST(PhotoExtension, TheBackdropKeepsWithinTheLightnessOfAVeryDarkOrLightBorder)
{
    // The photo's border (its outer 20 px, deeper than the band the border is measured on) is
    // one grey, its inside the other extreme: the backdrop, a blur of mostly the inside, is held
    // at the border's lightness all the same.
    struct Row {
        const char *what;
        int border, inside;
    };
    const Row rows[] = {{"a dark border round a light inside", 30, 250}, {"a light border round a dark inside", 235, 15}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        QImage photo(QSize(440, 660), QImage::Format_ARGB32_Premultiplied);
        photo.fill(qRgb(r.border, r.border, r.border));
        QPainter(&photo).fillRect(QRect(20, 20, 400, 620), QColor(r.inside, r.inside, r.inside));
        const Drawn d = drawAndExtend(photo, QRectF(kPhotoAt));
        double worst = 0;
        forEachBackdropPixel([&](int x, int y) { worst = std::max(worst, std::abs(luma(d.after.pixel(x, y)) - r.border)); });
        EXPECT_LE(worst, 1.5) << "lightness off the border's " << r.border;
    }
}

TEST(PhotoExtension, AFineHighContrastPatternIsGoneFromTheBackdrop)
{
    // Red and green squares of 24 px all over the photo: the backdrop, blurred strongly, shows
    // none of them. Red minus green is measured, which the hold within the border's lightness
    // (an even shift of the channels) cannot flatten: its spread within each 32 x 32 block of
    // the backdrop stays within a few levels (a tenth of the blur leaves it near 40).
    QImage photo(QSize(440, 660), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, (x / 24 + y / 24) % 2 ? qRgb(220, 40, 60) : qRgb(40, 220, 60));
    const Drawn d = drawAndExtend(photo, QRectF(kPhotoAt));
    const double feather = PhotoExtension::kFeatherShare * kCanvas.width();
    double worst = 0;
    for (int y0 = 0; y0 + 32 <= kCanvas.height(); y0 += 16)
        for (int x0 = 0; x0 + 32 <= kCanvas.width(); x0 += 16) {
            double sum = 0, squares = 0;
            int n = 0;
            for (int y = y0; y < y0 + 32; ++y)
                for (int x = x0; x < x0 + 32; ++x) {
                    if (beyondPhoto(x, y) <= feather + 1)
                        continue;
                    const QRgb p = d.after.pixel(x, y);
                    const double v = qRed(p) - qGreen(p);
                    sum += v;
                    squares += v * v;
                    ++n;
                }
            if (n < 256)
                continue;
            worst = std::max(worst, std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))));
        }
    EXPECT_LT(worst, 4.0) << "largest spread of red minus green within a block";
}

TEST(PhotoExtension, NextToEachEdgeTheFillTakesTheEdgesColour)
{
    // The photo's edge fades into the fill: 2 px beyond the middle of each quarter's outer
    // edges the fill has that quarter's colour.
    const Drawn d = drawAndExtend(quartersPhoto(QSize(440, 660)), QRectF(kPhotoAt));
    const int l = kPhotoAt.left(), r = kPhotoAt.right(), t = kPhotoAt.top(), b = kPhotoAt.bottom();
    const int qx0 = l + 110, qx1 = r - 110, qy0 = t + 165, qy1 = b - 165;
    struct Point {
        QPoint at;
        QColor expected;
    };
    const Point points[] = {
        {{qx0, t - 2}, QColor(220, 20, 20)},  {{l - 2, qy0}, QColor(220, 20, 20)},
        {{qx1, t - 2}, QColor(20, 200, 20)},  {{r + 2, qy0}, QColor(20, 200, 20)},
        {{qx0, b + 2}, QColor(20, 20, 220)},  {{l - 2, qy1}, QColor(20, 20, 220)},
        {{qx1, b + 2}, QColor(230, 220, 30)}, {{r + 2, qy1}, QColor(230, 220, 30)},
    };
    for (const Point &p : points) {
        const QColor got = d.after.pixelColor(p.at);
        EXPECT_NEAR(got.red(), p.expected.red(), 12) << p.at.x() << "," << p.at.y();
        EXPECT_NEAR(got.green(), p.expected.green(), 12) << p.at.x() << "," << p.at.y();
        EXPECT_NEAR(got.blue(), p.expected.blue(), 12) << p.at.x() << "," << p.at.y();
    }
}

TEST(PhotoExtension, ThePhotosEdgeMeetsTheFillWithoutAStep)
{
    // Every pixel of the photo its own grey: across each side's edge line (the photo's last row
    // or column and the fill's first) the mean step is no larger than within the fill, so no
    // straight line reads where the photo ends. Beside the face (kept), the face stays as it is.
    const Drawn d = drawAndExtend(noisePhoto(QSize(440, 660)), QRectF(kPhotoAt), QRectF(250, 300, 140, 160));
    const int l = kPhotoAt.left(), r = kPhotoAt.right(), t = kPhotoAt.top(), b = kPhotoAt.bottom();
    auto meanStep = [&](QPoint from, QPoint step, QPoint across, int n) {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const QPoint p = from + step * i;
            sum += std::abs(luma(d.after.pixel(p)) - luma(d.after.pixel(p + across)));
        }
        return sum / n;
    };
    EXPECT_LT(meanStep({l + 40, t}, {1, 0}, {0, -1}, 360), 2.0) << "top edge";
    EXPECT_LT(meanStep({l + 40, b}, {1, 0}, {0, 1}, 360), 2.0) << "bottom edge";
    EXPECT_LT(meanStep({l, t + 40}, {0, 1}, {-1, 0}, 580), 2.0) << "left edge";
    EXPECT_LT(meanStep({r, t + 40}, {0, 1}, {1, 0}, 580), 2.0) << "right edge";
}

TEST(PhotoExtension, WhatIsDrawnOverThePhotoFadesOutAcrossItsEdgesWithFillBeyond)
{
    // under is grey; drawn is under with black drawn everywhere. The photo reaches past the
    // image's left edge, so that side has no fill and is no edge.
    QImage under(kCanvas, QImage::Format_ARGB32_Premultiplied), drawn(kCanvas, QImage::Format_ARGB32_Premultiplied);
    under.fill(qRgb(200, 200, 200));
    drawn.fill(qRgb(0, 0, 0));
    const QRectF photo(-50, 150, 590, 660);
    const QImage out = PhotoExtension::confineToPhoto(under, drawn, photo);
    ASSERT_EQ(out.size(), kCanvas);
    const double half = PhotoExtension::kOverlayFeatherShare * kCanvas.width() / 2;  // 12.8 px
    struct Case {
        const char *where;
        QPoint at;
        int level;  // 0: as drawn, 200: as under, else about halfway
    };
    const Case cases[] = {
        {"inside, away from the edges", {300, 400}, 0},
        {"inside, on the left where the photo reaches past the image", {0, 400}, 0},
        {"inside, half a band in from the top edge", {300, int(150 + half + 1)}, 0},
        {"on the top edge", {300, 150}, 100},
        {"on the right edge", {540, 400}, 100},
        {"half a band beyond the top edge", {300, int(150 - half - 1)}, 200},
        {"in the fill above", {300, 20}, 200},
        {"in the fill beyond the bottom right corner", {600, 900}, 200},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(qRed(out.pixel(c.at)), c.level, c.level == 100 ? 12 : 0) << c.where;

    // No photo rectangle, or one covering the image: drawn as it is.
    for (const QRectF &none : {QRectF(), QRectF(-1, -1, 642, 962)})
        EXPECT_EQ(PhotoExtension::confineToPhoto(under, drawn, none).pixel(320, 20), qRgb(0, 0, 0));
}

namespace {

// A close-up cut through dark hair: a light wall and face, and the hair across the top 60 rows
// (over the top corners too) and round the head.
QImage hairCutAtTheTop(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(215, 208, 195));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 30, 26));
    p.drawRect(0, 0, size.width(), 60);
    p.drawEllipse(QPointF(size.width() / 2.0, 150), 190, 140);
    p.setBrush(QColor(228, 190, 165));
    p.drawEllipse(QPointF(size.width() / 2.0, 360), 150, 200);
    return img;
}

} // namespace

TEST(PhotoExtension, DarkHairTheTopEdgeCutsRunsOnlyAShortWayIntoTheFill)
{
    // Above the photo, the fill starts from its last rows (the hair) and gives way to the
    // broad edge colours within kEdgeStartShare of the width; those are no darker than the
    // backdrop's lightness less kEdgeDarkerLeeway, and the fade into the backdrop (over
    // kFeatherShare) only brings them nearer. So beyond that short way no pixel is darker than
    // the backdrop by more than the leeway. The backdrop of each column is read where the fill
    // is backdrop alone (just beyond the feather): the hair lies at the photo's top, so the
    // backdrop only lightens from there toward the photo.
    const QRectF face(170, 330, 300, 380);
    const Drawn d = drawAndExtend(hairCutAtTheTop(kPhotoAt.size()), QRectF(kPhotoAt), face);
    const double feather = PhotoExtension::kFeatherShare * kCanvas.width();
    const double start = PhotoExtension::kEdgeStartShare * kCanvas.width();
    const int backdropRow = kPhotoAt.top() - int(std::ceil(feather)) - 2;
    const double bound = PhotoExtension::kEdgeDarkerLeeway + 1.5;  // and the rounding of each channel
    double worst = 0;
    QPoint worstAt;
    for (int x = kPhotoAt.left() - 40; x <= kPhotoAt.right() + 40; x += 2) {
        const double backdrop = luma(d.after.pixel(x, backdropRow));
        for (int y = backdropRow; y < kPhotoAt.top(); ++y) {
            if (beyondPhoto(x, y) < start)
                continue;
            const double darker = backdrop - luma(d.after.pixel(x, y));
            if (darker > worst) {
                worst = darker;
                worstAt = QPoint(x, y);
            }
        }
    }
    EXPECT_LE(worst, bound) << "darker than the backdrop at " << worstAt.x() << "," << worstAt.y() << " ("
                            << beyondPhoto(worstAt.x(), worstAt.y()) << " px from the photo)";
}
