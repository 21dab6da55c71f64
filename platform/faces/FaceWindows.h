#pragma once
// The windows the face scans report, told apart by face: the pyramid levels and the scans at
// other sizes each find the same face again, a little larger or shifted, while the faces of a
// group photo stand side by side and their windows touch only at the edges.
#include <dlib/geometry/drectangle.h>

#include <algorithm>

namespace velm::faces {

// A second window on the same face shares more than a quarter of the smaller window
// (neighbours in a group photo share less).
constexpr double kSameFaceOverlap = 0.25;

inline bool sameFace(const dlib::drectangle &a, const dlib::drectangle &b)
{
    const double shared = a.intersect(b).area();
    return shared > kSameFaceOverlap * std::min(a.area(), b.area());
}

} // namespace velm::faces
