#pragma once
// Sizes and alignment of the converted face model's sections (FaceModel.h), shared by the
// reader and the converter.
#include "FaceModel.h"

#include <string>

namespace velm::face_model {

constexpr uint64_t kAlignment = 64;

inline uint64_t aligned(uint64_t offset)
{
    return (offset + kAlignment - 1) / kAlignment * kAlignment;
}

struct Sections {
    uint64_t initialShape, anchors, deltas, splits, leaves;
};

inline Sections sectionSizes(const FaceModelHeader &h)
{
    const uint64_t shape = uint64_t(h.parts) * 2;
    Sections s;
    s.initialShape = shape * sizeof(float);
    s.anchors = uint64_t(h.cascades) * h.pixels * sizeof(uint32_t);
    s.deltas = uint64_t(h.cascades) * h.pixels * 2 * sizeof(float);
    s.splits = uint64_t(h.cascades) * h.trees * h.splits * sizeof(FaceModelSplit);
    s.leaves = uint64_t(h.cascades) * h.trees * (uint64_t(h.splits) + 1) * shape * sizeof(float);
    return s;
}

// The first line of an exception's text, without trailing blanks.
inline std::string firstLine(const char *what)
{
    std::string s(what);
    const size_t end = s.find('\n');
    if (end != std::string::npos)
        s.resize(end);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

} // namespace velm::face_model
