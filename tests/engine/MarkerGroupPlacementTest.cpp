// Where the ear, eyebrow and nose markers first go, and which names make marker groups.
#include "MarkerGroups.h"
#include "MarkerPlacement.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace velm;

namespace {

void expectNear(QPointF actual, QPointF expected, const char *what, double tolerance = 1e-4)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

} // namespace

TEST(MarkerGroupPlacement, EarsAndEyebrowsFromLevelEyes)
{
    // Eyes 100 pixels apart at scale 0.5: midpoint (100, 100) points, eye distance 50 points.
    const QPointF eyeL(150, 200), eyeR(250, 200);
    const PlacedPair ears = MarkerPlacement::earCentres(eyeL, eyeR, 0.5);
    expectNear(ears.left, QPointF(50, 117.5), "left ear: 17.5 below, 50 to the left");
    expectNear(ears.right, QPointF(150, 117.5), "right ear");
    EXPECT_EQ(ears.angle, 0.0);
    const PlacedPair brows = MarkerPlacement::eyebrowCentres(eyeL, eyeR, 0.5);
    expectNear(brows.left, QPointF(75, 90), "left eyebrow: 10 above, 25 to the left");
    expectNear(brows.right, QPointF(125, 90), "right eyebrow");
}

TEST(MarkerGroupPlacement, TiltedEyesTurnThePairs)
{
    // Right eye lower: the pair turns by the eye line's angle and "below" leans left.
    const QPointF eyeL(0, 0), eyeR(100, 100);
    const PlacedPair ears = MarkerPlacement::earCentres(eyeL, eyeR, 1.0);
    EXPECT_NEAR(ears.angle, M_PI / 4, 1e-6);
    const double d = std::sqrt(20000.0);
    const QPointF n(-1 / std::sqrt(2.0), 1 / std::sqrt(2.0));
    const QPointF u(1 / std::sqrt(2.0), 1 / std::sqrt(2.0));
    expectNear(ears.right, QPointF(50, 50) + 0.35 * d * n + d * u, "right ear", 1e-3);
}

TEST(MarkerGroupPlacement, CoincidentEyesKeepThePairsFinite)
{
    const PlacedPair ears = MarkerPlacement::earCentres(QPointF(80, 80), QPointF(80, 80), 0.5);
    expectNear(ears.left, QPointF(40, 40), "left ear");
    expectNear(ears.right, QPointF(40, 40), "right ear");
    const PlacedPair brows = MarkerPlacement::eyebrowCentres(QPointF(80, 80), QPointF(80, 80), 0.5);
    EXPECT_TRUE(std::isfinite(brows.left.x()) && std::isfinite(brows.right.y()));
}

TEST(MarkerGroupPlacement, Nose)
{
    const QRectF face(100, 200, 300, 300);
    // A stored fraction follows the fraction rule.
    expectNear(MarkerPlacement::noseCentre(face, QPointF(0.5, 0.6), {}, {}, {}, 0.5), QPointF(125, 190), "fraction");
    // No nose, eyes and mouth in pixels: 0.3 of the way from the mouth to the eye midpoint.
    expectNear(MarkerPlacement::noseCentre(face, QPointF(), QPointF(200, 300), QPointF(300, 300), QPointF(250, 400), 0.5),
               QPointF(125, 185), "from the mouth and eyes");
    // A missing mouth: two thirds down the face, centred.
    expectNear(MarkerPlacement::noseCentre(face, QPointF(), QPointF(200, 300), QPointF(300, 300), QPointF(), 0.5),
               QPointF(125, 200), "from the face rectangle");
}

TEST(MarkerGroups, NamesByMembership)
{
    const MarkerGroups g = MarkerGroups::fromNames({"chin", "ears", "whiskers", "eyes"});
    EXPECT_TRUE(g.eyes && g.chin && g.ears);
    EXPECT_FALSE(g.mouth || g.eyebrows || g.nose);
    const MarkerGroups none = MarkerGroups::fromNames({"whiskers"});
    EXPECT_FALSE(none.eyes || none.mouth || none.chin || none.ears || none.eyebrows || none.nose);
}
