// How a marker follows the finger, how it stays on the photo, and how a dragged ear or
// eyebrow carries its partner along the eye line.
#include "MarkerDrag.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

const QSizeF kLayer(320, 480);

struct DragCase {
    const char *what;
    QPointF centre, touch, moveTo;
    QPoint offset;
    QPointF expected;
};

class MarkerDragTable : public ::testing::TestWithParam<DragCase> {};

} // namespace

TEST_P(MarkerDragTable, CentreFollowsTheFinger)
{
    const DragCase &c = GetParam();
    const QPoint offset = MarkerDrag::touchOffset(c.centre, c.touch);
    EXPECT_EQ(offset, c.offset) << c.what;
    const QPointF centre = MarkerDrag::movedCentre(c.moveTo, offset, kLayer);
    EXPECT_NEAR(centre.x(), c.expected.x(), 1e-9) << c.what;
    EXPECT_NEAR(centre.y(), c.expected.y(), 1e-9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerDragTable,
    ::testing::Values(
        // 10.6 points left of the centre: the offset is 10, not 10.6.
        DragCase{"touch left of the centre", {100, 100}, {89.4, 100}, {150.3, 100}, {10, 0}, {160.1, 100.1}},
        // A touch right of (and below) the centre truncates towards zero too: -10, -3.
        DragCase{"touch right of the centre", {100, 100}, {110.6, 103.9}, {150.3, 200.8}, {-10, -3}, {140.1, 197.1}},
        DragCase{"no offset", {100, 100}, {100, 100}, {100.7, 50.2}, {0, 0}, {100.1, 50.1}},
        // Whole-point sums are rounded down in single precision before the 0.1.
        DragCase{"sum just below a whole point", {0, 0}, {0, 0}, {99.99999, 20}, {0, 0}, {99.1, 20.1}},
        // The marker stays on the photo, where it can be grabbed again.
        DragCase{"dragged past the left and top", {10, 10}, {10, 10}, {-40, -3}, {0, 0}, {0.1, 0.1}},
        DragCase{"dragged past the right and bottom", {300, 460}, {300, 460}, {500.5, 700}, {0, 0}, {319.1, 479.1}}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(MarkerDrag, AnEmptyLayerDoesNotConfine)
{
    EXPECT_EQ(MarkerDrag::movedCentre(QPointF(-20.5, 900.2), QPoint(0, 0), QSizeF()), QPointF(-20.9, 900.1));
}

TEST(MarkerDrag, BoundsBelowABannerAndAboveABar)
{
    // The photo's band between a 64-point banner and a bar from 424 points down.
    const QRectF free(0, 64, 320, 360);
    EXPECT_EQ(MarkerDrag::movedCentre(QPointF(100.5, 10), QPoint(0, 0), free), QPointF(100.1, 64.1));
    EXPECT_EQ(MarkerDrag::movedCentre(QPointF(100.5, 470.2), QPoint(0, 0), free), QPointF(100.1, 423.1));
    EXPECT_EQ(MarkerDrag::confined(QPointF(50, 20), free), QPointF(50, 64));
}

TEST(MarkerDrag, ConfinedKeepsPointsOnThePhoto)
{
    EXPECT_EQ(MarkerDrag::confined(QPointF(120.1, 40.1), kLayer), QPointF(120.1, 40.1));
    EXPECT_EQ(MarkerDrag::confined(QPointF(-5, 600), kLayer), QPointF(0, 479.1));
    EXPECT_EQ(MarkerDrag::confined(QPointF(NAN, 10), kLayer), QPointF(0.1, 10));
}

TEST(MarkerDrag, RightEarDraggedDownCarriesTheLeftEarAlongTheEyeLine)
{
    // Level stored eyes; ears 100 points apart; the right ear moves 10 points straight down.
    const QPointF eyeL(200, 300), eyeR(300, 300);
    const QPointF leftEar(100, 200), rightEar(200, 210);
    const QPointF left = MarkerDrag::linkedPartner(rightEar, leftEar, true, eyeL, eyeR, 0.5);
    EXPECT_NEAR(left.y(), 210, 1e-9);
    EXPECT_NEAR(rightEar.x() - left.x(), std::sqrt(10100.0), 1e-4);
}

TEST(MarkerDrag, OutwardDragLeavesThePartnerInPlace)
{
    const QPointF eyeL(200, 300), eyeR(300, 300);
    // The left eyebrow dragged outwards (further left) on the line: the right one stays.
    const QPointF right = MarkerDrag::linkedPartner(QPointF(80, 150), QPointF(200, 150), false, eyeL, eyeR, 0.5);
    EXPECT_NEAR(right.x(), 200, 1e-4);
    EXPECT_NEAR(right.y(), 150, 1e-9);
}

TEST(MarkerDrag, TiltedEyesLinkAlongTheirLine)
{
    // Eyes on a 45-degree line: the partner lies on the parallel through the dragged marker.
    const QPointF eyeL(0, 0), eyeR(100, 100);
    const QPointF left = MarkerDrag::linkedPartner(QPointF(100, 100), QPointF(100, 0), true, eyeL, eyeR, 1.0);
    EXPECT_NEAR(left.x(), 100 - 100 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(left.y(), 100 - 100 / std::sqrt(2.0), 1e-4);
}

TEST(MarkerDrag, CoincidentEyesNeverGiveNaN)
{
    const QPointF eye(150, 150);
    const QPointF p = MarkerDrag::linkedPartner(QPointF(100, 100), QPointF(50, 100), true, eye, eye, 0.5);
    EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    EXPECT_EQ(MarkerDrag::storedEyeLineAngle(eye, eye, 0.5), 0.0);
}

TEST(MarkerDrag, EyeLineAngle)
{
    EXPECT_EQ(MarkerDrag::eyeLineAngle(QPointF(10, 10), QPointF(50, 10)), 0.0);
    // y grows downwards: a right eye lower than the left gives a positive angle.
    EXPECT_NEAR(MarkerDrag::eyeLineAngle(QPointF(0, 0), QPointF(10, 10)), M_PI / 4, 1e-6);
    EXPECT_NEAR(MarkerDrag::storedEyeLineAngle(QPointF(0, 10), QPointF(10, 0), 0.5), -M_PI / 4, 1e-6);
}
