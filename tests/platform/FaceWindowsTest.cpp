// The face scans' windows told apart by face: the same face found again (another pyramid level,
// another scan size) is one face; neighbours in a group photo, whose windows overlap a little,
// stay two faces.
#include "FaceWindows.h"

#include <gtest/gtest.h>

namespace {

struct WindowPair {
    const char *name;
    dlib::drectangle a, b;
    bool sameFace;
};

class FaceWindows : public testing::TestWithParam<WindowPair> {};

TEST_P(FaceWindows, SameFaceOrNeighbours)
{
    const WindowPair &c = GetParam();
    EXPECT_EQ(velm::faces::sameFace(c.a, c.b), c.sameFace);
    EXPECT_EQ(velm::faces::sameFace(c.b, c.a), c.sameFace);
}

// Windows of side 100. A face met at another scale comes back up to a fifth of its side away
// (dlib's pyramid steps by 5/6 and its scan by whole cells): half of the two windows' union
// shared, 80 % of the smaller window. A neighbour shares the edge of a shoulder side by side
// (15 %), and a face half behind a larger one up to half of its window: the last two rows are
// the windows dlib gives two people of dlib's example photo 2008_002079 enlarged to 1200
// pixels (at that size, and the small face's at 1.5 times it), 45 % and 51 % of the smaller
// window shared.
INSTANTIATE_TEST_SUITE_P(
    Windows, FaceWindows,
    testing::Values(WindowPair{"ShiftedByAFifth", {0, 0, 100, 100}, {20, 0, 120, 100}, true},
                    WindowPair{"ALevelUpAndShifted", {0, 0, 100, 100}, {10, 10, 130, 130}, true},
                    WindowPair{"NestedInside", {0, 0, 100, 100}, {20, 20, 70, 70}, true},
                    WindowPair{"SideBySide", {0, 0, 100, 100}, {85, 0, 185, 100}, false},
                    WindowPair{"SmallFaceHalfBehind", {0, 0, 100, 100}, {80, 60, 140, 120}, false},
                    WindowPair{"Apart", {0, 0, 100, 100}, {200, 0, 300, 100}, false},
                    // Between the rule's shares: 0.42 of the union and 72 % of the smaller window
                    // is one face (two if a half of the union were asked for), 0.32 of the union
                    // and 48 % two (one if a fifth were enough).
                    WindowPair{"AFifthSmallerSharingFourTenthsOfTheUnion", {0, 0, 100, 100}, {40, 0, 123.5, 83.5}, true},
                    WindowPair{"NeighboursSharingAThirdOfTheUnionLess", {0, 0, 100, 100}, {52, 0, 152, 100}, false},
                    // Either side of each share, windows of 101 pixels (dlib counts both edge
                    // pixels): shifted by 50, the two share 51 / 151 = 0.338 of their union
                    // (one face), by 51 50 / 152 = 0.329 (two), each half of the other. A window
                    // of 51 sharing 41 or 40 of its columns with the larger lies 80.4 % or 78.4 %
                    // inside it, 0.2 of the union.
                    WindowPair{"JustOverAThirdOfTheUnion", {0, 0, 100, 100}, {50, 0, 150, 100}, true},
                    WindowPair{"JustUnderAThirdOfTheUnion", {0, 0, 100, 100}, {51, 0, 151, 100}, false},
                    WindowPair{"SmallWindowJustOver79PercentInside", {0, 0, 100, 100}, {60, 0, 110, 50}, true},
                    WindowPair{"SmallWindowJustUnder79PercentInside", {0, 0, 100, 100}, {61, 0, 111, 50}, false},
                    WindowPair{"NeighbourHalfBehind", {1024, 394, 1174, 544}, {976, 400, 1063, 487}, false},
                    WindowPair{"NeighbourHalfBehindALevelUp", {1024, 394, 1174, 544}, {983, 403, 1067, 487}, false}),
    [](const testing::TestParamInfo<WindowPair> &info) { return std::string(info.param.name); });

// A small weak window where a head's parts lie is a part of that head; a face beside it, a
// window that scores as a face, or one half the face's width, is not. The face window is
// (0, 0, 200, 200); its landmarks put the jaw line from 20 to 180, the eyes at 70 and the
// chin at 190.
struct HeadPart {
    const char *name;
    dlib::drectangle window;
    double score;
    bool part;
};

class HeadParts : public testing::TestWithParam<HeadPart> {};

const dlib::drectangle kFace(0, 0, 200, 200);
const velm::faces::HeadOutline kOutline{20, 180, 70, 190};

TEST_P(HeadParts, SmallWindowsBesideAFace)
{
    const HeadPart &c = GetParam();
    EXPECT_EQ(velm::faces::partOfHead(c.window, c.score, kFace, kOutline), c.part);
    const velm::faces::HeadOutline itsOwn{c.window.left(), c.window.right(), c.window.top(), c.window.bottom()};
    EXPECT_FALSE(velm::faces::partOfHead(kFace, 0.2, c.window, itsOwn)) << "a face is never a part of a smaller window's head";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HeadParts,
    testing::Values(HeadPart{"EarringBelowTheEar", {205, 120, 245, 160}, 0.2, true},
                    HeadPart{"BadgeOnTheCollar", {60, 240, 100, 280}, 0.2, true},
                    HeadPart{"InsideTheFace", {50, 50, 90, 90}, 0.2, true},
                    HeadPart{"SmallFaceFurtherAway", {260, 0, 300, 40}, 0.2, false},
                    HeadPart{"ChildBesideAnAdult", {200, 40, 350, 190}, 0.2, false},
                    HeadPart{"HalfAsWide", {200, 100, 300, 200}, 0.2, false},
                    // Between the rule's bounds: a window 0.4 of the face's width is small
                    // enough (not if a third were the bound); its centre 0.2 of the face's width
                    // beside the jaw line is near enough (not if 0.15 were) and 0.3 is not (it
                    // would be if 0.35 were); a window scoring 0.25 is weak and one scoring
                    // 0.35 a face; a window beside the jaw level with the eyes' line is a face.
                    HeadPart{"FourTenthsAsWide", {165, 95, 245, 175}, 0.2, true},
                    HeadPart{"AFifthOfTheFaceBesideTheJaw", {205, 130, 235, 160}, 0.2, true},
                    HeadPart{"ThreeTenthsOfTheFaceBesideTheJaw", {225, 130, 255, 160}, 0.2, false},
                    HeadPart{"WeakBesideTheJaw", {205, 120, 245, 160}, 0.25, true},
                    HeadPart{"StrongBesideTheJaw", {205, 120, 245, 160}, 0.35, false},
                    HeadPart{"BesideTheJawAboveTheEyes", {205, 30, 245, 66}, 0.2, false},
                    HeadPart{"AFaceBesideTheJaw", {205, 120, 285, 200}, 1.3, false},
                    // Either side of each bound. The face window is 201 pixels wide (dlib counts
                    // both edge pixels): a window below the jaw 99 pixels wide is less than half
                    // of it, one 102 wide is not; centres 48 and 52 pixels beside the jaw line
                    // are inside and outside a quarter of the face's width (50.25); scores 0.29
                    // and 0.31 either side of 0.3; centres 2 pixels below and above the eyes'
                    // line. The lower reach, a face's height (201) below the chin at 190, binds
                    // a window that touches the head's margin yet reaches further down than it
                    // is wide (a chain): centres at 385 and 395.
                    HeadPart{"JustUnderHalfAsWideBelowTheJaw", {151, 181, 249, 279}, 0.2, true},
                    HeadPart{"JustOverHalfAsWideBelowTheJaw", {149, 179, 250, 280}, 0.2, false},
                    HeadPart{"JustInsideAQuarterOfTheFaceBesideTheJaw", {213, 130, 243, 160}, 0.2, true},
                    HeadPart{"JustOutsideAQuarterOfTheFaceBesideTheJaw", {217, 130, 247, 160}, 0.2, false},
                    HeadPart{"ScoringJustUnderAFace", {205, 120, 245, 160}, 0.29, true},
                    HeadPart{"ScoringJustOverAFace", {205, 120, 245, 160}, 0.31, false},
                    HeadPart{"BesideTheJawJustBelowTheEyes", {205, 52, 245, 92}, 0.2, true},
                    HeadPart{"BesideTheJawJustAboveTheEyes", {205, 48, 245, 88}, 0.2, false},
                    HeadPart{"ReachingJustLessThanAFaceBelowTheChin", {150, 240, 190, 530}, 0.2, true},
                    HeadPart{"ReachingJustMoreThanAFaceBelowTheChin", {150, 240, 190, 550}, 0.2, false}),
    [](const testing::TestParamInfo<HeadPart> &info) { return std::string(info.param.name); });

} // namespace
