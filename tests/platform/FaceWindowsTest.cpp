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
// (dlib's pyramid steps by 5/6 and its scan by whole cells): 80 % of the smaller window shared.
// A neighbour shares at most the edge of a shoulder: 15 % side by side, 22 % for a small face
// half behind a large one.
INSTANTIATE_TEST_SUITE_P(
    Windows, FaceWindows,
    testing::Values(WindowPair{"ShiftedByAFifth", {0, 0, 100, 100}, {20, 0, 120, 100}, true},
                    WindowPair{"ALevelUpAndShifted", {0, 0, 100, 100}, {10, 10, 130, 130}, true},
                    WindowPair{"NestedInside", {0, 0, 100, 100}, {20, 20, 70, 70}, true},
                    WindowPair{"SideBySide", {0, 0, 100, 100}, {85, 0, 185, 100}, false},
                    WindowPair{"SmallFaceHalfBehind", {0, 0, 100, 100}, {80, 60, 140, 120}, false},
                    WindowPair{"Apart", {0, 0, 100, 100}, {200, 0, 300, 100}, false}),
    [](const testing::TestParamInfo<WindowPair> &info) { return std::string(info.param.name); });

} // namespace
