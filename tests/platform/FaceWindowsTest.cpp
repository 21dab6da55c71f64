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
                    WindowPair{"NeighbourHalfBehind", {1024, 394, 1174, 544}, {976, 400, 1063, 487}, false},
                    WindowPair{"NeighbourHalfBehindALevelUp", {1024, 394, 1174, 544}, {983, 403, 1067, 487}, false}),
    [](const testing::TestParamInfo<WindowPair> &info) { return std::string(info.param.name); });

// A window less than half a face's width beside it is a part of that head; a face of a child
// beside an adult's, or a window on the face itself, is not.
struct HeadPart {
    const char *name;
    dlib::drectangle window, face;
    bool part;
};

class HeadParts : public testing::TestWithParam<HeadPart> {};

TEST_P(HeadParts, SmallWindowsBesideAFace)
{
    const HeadPart &c = GetParam();
    EXPECT_EQ(velm::faces::partOfHead(c.window, c.face), c.part);
    EXPECT_FALSE(velm::faces::partOfHead(c.face, c.window)) << "a face is never a part of a smaller window's head";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HeadParts,
    testing::Values(HeadPart{"EarringBelowTheEar", {205, 120, 245, 160}, {0, 0, 200, 200}, true},
                    HeadPart{"BadgeOnTheCollar", {60, 240, 100, 280}, {0, 0, 200, 200}, true},
                    HeadPart{"InsideTheFace", {50, 50, 90, 90}, {0, 0, 200, 200}, true},
                    HeadPart{"SmallFaceFurtherAway", {260, 0, 300, 40}, {0, 0, 200, 200}, false},
                    HeadPart{"ChildBesideAnAdult", {200, 40, 350, 190}, {0, 0, 200, 200}, false},
                    HeadPart{"HalfAsWide", {200, 100, 300, 200}, {0, 0, 200, 200}, false}),
    [](const testing::TestParamInfo<HeadPart> &info) { return std::string(info.param.name); });

} // namespace
