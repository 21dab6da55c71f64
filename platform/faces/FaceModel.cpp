#include "FaceModel.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

namespace {

constexpr uint64_t kAlignment = 64;

uint64_t aligned(uint64_t offset)
{
    return (offset + kAlignment - 1) / kAlignment * kAlignment;
}

// The sizes of the sections, from the header's counts.
struct Sections {
    uint64_t initialShape, anchors, deltas, splits, leaves;
};

Sections sectionSizes(const FaceModelHeader &h)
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

std::string firstLine(const char *what)
{
    std::string s(what);
    const size_t end = s.find('\n');
    if (end != std::string::npos)
        s.resize(end);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

} // namespace

FaceModel::~FaceModel()
{
    if (m_data)
        ::munmap(const_cast<unsigned char *>(m_data), m_size);
}

std::unique_ptr<FaceModel> FaceModel::open(const std::string &path, std::string *error)
{
    auto fail = [&](const std::string &why) -> std::unique_ptr<FaceModel> {
        if (error)
            *error = why;
        return nullptr;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail((errno == ENOENT ? "face model not found: " : "face model not readable: ") + path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("face model not readable: " + path);
    }
    const size_t size = size_t(st.st_size);
    if (size < sizeof(FaceModelHeader)) {
        ::close(fd);
        return fail("face model unreadable: " + path + " (not a converted face model)");
    }
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return fail("face model not readable: " + path);

    std::unique_ptr<FaceModel> model(new FaceModel);
    model->m_data = static_cast<const unsigned char *>(mapped);
    model->m_size = size;
    FaceModelHeader &h = model->m_header;
    std::memcpy(&h, mapped, sizeof h);
    const std::string unreadable = "face model unreadable: " + path;
    if (std::memcmp(h.magic, FaceModelHeader::kMagic, sizeof h.magic) != 0 || h.headerSize != sizeof h)
        return fail(unreadable + " (not a converted face model)");
    // Counts far above any real model are a damaged file; they also keep the sizes below from
    // overflowing.
    if (h.parts == 0 || h.parts > 1000 || h.cascades == 0 || h.cascades > 100 || h.trees == 0 || h.trees > 100000 ||
        h.splits > 4095 || h.pixels == 0 || h.pixels > 100000)
        return fail(unreadable + " (inconsistent counts)");
    if (h.fileSize != size)
        return fail(unreadable + " (truncated)");
    const Sections s = sectionSizes(h);
    auto inside = [&](uint64_t offset, uint64_t length) {
        return offset % alignof(float) == 0 && offset <= size && length <= size - offset;
    };
    if (!inside(h.detectorOffset, h.detectorSize) || !inside(h.initialShapeOffset, s.initialShape) ||
        !inside(h.anchorsOffset, s.anchors) || !inside(h.deltasOffset, s.deltas) ||
        !inside(h.splitsOffset, s.splits) || !inside(h.leavesOffset, s.leaves))
        return fail(unreadable + " (truncated)");

    const unsigned char *data = model->m_data;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char *>(data + h.detectorOffset), h.detectorSize));
        dlib::deserialize(model->m_detector, in);
    } catch (const std::exception &e) {
        return fail(unreadable + " (" + firstLine(e.what()) + ")");
    }
    if (model->m_detector.num_detectors() == 0)
        return fail(unreadable + " (no face detector)");

    const auto *shape = reinterpret_cast<const float *>(data + h.initialShapeOffset);
    model->m_initialShape.set_size(long(h.parts) * 2);
    for (uint32_t i = 0; i < h.parts * 2; ++i)
        model->m_initialShape(i) = shape[i];

    const auto *anchors = reinterpret_cast<const uint32_t *>(data + h.anchorsOffset);
    const auto *deltas = reinterpret_cast<const float *>(data + h.deltasOffset);
    model->m_anchors.assign(h.cascades, std::vector<unsigned long>(h.pixels));
    model->m_deltas.assign(h.cascades, std::vector<dlib::vector<float, 2>>(h.pixels));
    for (uint32_t c = 0; c < h.cascades; ++c) {
        for (uint32_t p = 0; p < h.pixels; ++p) {
            const uint64_t at = uint64_t(c) * h.pixels + p;
            if (anchors[at] >= h.parts)
                return fail(unreadable + " (landmark index out of range)");
            model->m_anchors[c][p] = anchors[at];
            model->m_deltas[c][p] = dlib::vector<float, 2>(deltas[at * 2], deltas[at * 2 + 1]);
        }
    }
    model->m_splits = reinterpret_cast<const FaceModelSplit *>(data + h.splitsOffset);
    const uint64_t splitCount = uint64_t(h.cascades) * h.trees * h.splits;
    for (uint64_t i = 0; i < splitCount; ++i) {
        if (model->m_splits[i].idx1 >= h.pixels || model->m_splits[i].idx2 >= h.pixels)
            return fail(unreadable + " (pixel index out of range)");
    }
    model->m_leaves = reinterpret_cast<const float *>(data + h.leavesOffset);
    if (error)
        error->clear();
    return model;
}

dlib::full_object_detection FaceModel::landmarks(const dlib::array2d<unsigned char> &image,
                                                 const dlib::rectangle &rect) const
{
    // dlib::shape_predictor::operator(), step for step, on the mapped arrays: each cascade
    // reads its feature pixels around the current shape, then every tree of it walks its splits
    // to a leaf and adds that leaf's shape offsets.
    const FaceModelHeader &h = m_header;
    const uint64_t shapeSize = uint64_t(h.parts) * 2;
    dlib::matrix<float, 0, 1> current = m_initialShape;
    std::vector<float> pixels;
    for (uint32_t c = 0; c < h.cascades; ++c) {
        dlib::impl::extract_feature_pixel_values(image, rect, current, m_initialShape, m_anchors[c], m_deltas[c],
                                                 pixels);
        for (uint32_t t = 0; t < h.trees; ++t) {
            const uint64_t tree = uint64_t(c) * h.trees + t;
            const FaceModelSplit *splits = m_splits + tree * h.splits;
            uint32_t i = 0;
            while (i < h.splits) {
                const FaceModelSplit &s = splits[i];
                i = (pixels[s.idx1] - pixels[s.idx2] > s.thresh) ? 2 * i + 1 : 2 * i + 2;
            }
            const float *leaf = m_leaves + (tree * (uint64_t(h.splits) + 1) + (i - h.splits)) * shapeSize;
            for (uint64_t k = 0; k < shapeSize; ++k)
                current(long(k)) += leaf[k];
        }
    }
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
    std::vector<dlib::point> parts(h.parts);
    for (uint32_t i = 0; i < h.parts; ++i)
        parts[i] = toImage(dlib::impl::location(current, i));
    return dlib::full_object_detection(rect, parts);
}

bool FaceModel::convert(const std::string &packagedPath, const std::string &outPath, std::string *error)
{
    auto fail = [&](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    // dlib::shape_predictor's own stream, read into its parts.
    int version = 0;
    dlib::matrix<float, 0, 1> initialShape;
    std::vector<std::vector<dlib::impl::regression_tree>> forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
    try {
        std::ifstream in(packagedPath, std::ios::binary);
        if (!in)
            return fail("cannot read " + packagedPath);
        dlib::deserialize(version, in);
        if (version != 1)
            return fail(packagedPath + ": not a dlib shape predictor of version 1");
        dlib::deserialize(initialShape, in);
        dlib::deserialize(forests, in);
        dlib::deserialize(anchors, in);
        dlib::deserialize(deltas, in);
    } catch (const std::exception &e) {
        return fail(packagedPath + ": " + firstLine(e.what()));
    }

    FaceModelHeader h{};
    std::memcpy(h.magic, FaceModelHeader::kMagic, sizeof h.magic);
    h.headerSize = sizeof h;
    if (initialShape.size() == 0 || initialShape.size() % 2 != 0 || forests.empty() || forests[0].empty() ||
        anchors.size() != forests.size() || deltas.size() != forests.size() || anchors[0].empty())
        return fail(packagedPath + ": unexpected shape predictor layout");
    h.parts = uint32_t(initialShape.size() / 2);
    h.cascades = uint32_t(forests.size());
    h.trees = uint32_t(forests[0].size());
    h.splits = uint32_t(forests[0][0].splits.size());
    h.pixels = uint32_t(anchors[0].size());
    // The raw layout needs every cascade alike and every tree full.
    for (size_t c = 0; c < forests.size(); ++c) {
        if (forests[c].size() != h.trees || anchors[c].size() != h.pixels || deltas[c].size() != h.pixels)
            return fail(packagedPath + ": cascades of different sizes");
        for (const dlib::impl::regression_tree &tree : forests[c]) {
            if (tree.splits.size() != h.splits || tree.leaf_values.size() != size_t(h.splits) + 1)
                return fail(packagedPath + ": trees of different sizes");
            for (const auto &leaf : tree.leaf_values)
                if (leaf.size() != initialShape.size())
                    return fail(packagedPath + ": leaves of different sizes");
            for (const auto &split : tree.splits)
                if (split.idx1 >= h.pixels || split.idx2 >= h.pixels)
                    return fail(packagedPath + ": pixel index out of range");
        }
        for (unsigned long a : anchors[c])
            if (a >= h.parts)
                return fail(packagedPath + ": landmark index out of range");
    }

    std::ostringstream detectorStream;
    dlib::serialize(dlib::get_frontal_face_detector(), detectorStream);
    const std::string detector = detectorStream.str();

    const Sections s = sectionSizes(h);
    h.detectorOffset = aligned(sizeof h);
    h.detectorSize = detector.size();
    h.initialShapeOffset = aligned(h.detectorOffset + h.detectorSize);
    h.anchorsOffset = aligned(h.initialShapeOffset + s.initialShape);
    h.deltasOffset = aligned(h.anchorsOffset + s.anchors);
    h.splitsOffset = aligned(h.deltasOffset + s.deltas);
    h.leavesOffset = aligned(h.splitsOffset + s.splits);
    h.fileSize = h.leavesOffset + s.leaves;

    std::string out(h.fileSize, '\0');
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + h.detectorOffset, detector.data(), detector.size());
    auto *shape = reinterpret_cast<float *>(out.data() + h.initialShapeOffset);
    for (long i = 0; i < initialShape.size(); ++i)
        shape[i] = initialShape(i);
    auto *anchorOut = reinterpret_cast<uint32_t *>(out.data() + h.anchorsOffset);
    auto *deltaOut = reinterpret_cast<float *>(out.data() + h.deltasOffset);
    auto *splitOut = reinterpret_cast<FaceModelSplit *>(out.data() + h.splitsOffset);
    auto *leafOut = reinterpret_cast<float *>(out.data() + h.leavesOffset);
    for (uint32_t c = 0; c < h.cascades; ++c) {
        for (uint32_t p = 0; p < h.pixels; ++p) {
            *anchorOut++ = uint32_t(anchors[c][p]);
            *deltaOut++ = deltas[c][p].x();
            *deltaOut++ = deltas[c][p].y();
        }
        for (const dlib::impl::regression_tree &tree : forests[c]) {
            for (const auto &split : tree.splits)
                *splitOut++ = FaceModelSplit{uint32_t(split.idx1), uint32_t(split.idx2), split.thresh};
            for (const auto &leaf : tree.leaf_values)
                for (long k = 0; k < leaf.size(); ++k)
                    *leafOut++ = leaf(k);
        }
    }

    // Written beside its final name and renamed, so that a build stopped half-way leaves no
    // half-written model behind.
    const std::string temporary = outPath + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        file.close();
        if (!file)
            return fail("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), outPath.c_str()) != 0)
        return fail("cannot rename " + temporary + " to " + outPath + ": " + std::strerror(errno));
    return true;
}

} // namespace velm
