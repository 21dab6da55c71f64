#include "FaceModel.h"
#include "FaceModelLayout.h"
#include "ReadAt.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

using namespace face_model;

namespace {

// The size and modification time of an open file; false when it cannot be read. (Not its
// change time: that also moves when the file is renamed over and so unlinked, which leaves
// its contents as they were.)
template <typename Stamp>
bool stampOf(int fd, Stamp *stamp)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    *stamp = Stamp{int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
    return true;
}

} // namespace

FaceModel::~FaceModel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FaceModel::checkUnchanged() const
{
    Stamp now;
    if (!stampOf(m_fd, &now) || !(now == m_stamp))
        throw FaceModelChanged("face model changed on disk since it was opened: " + m_path +
                                 " (start the program again to read it anew)");
}

bool FaceModel::readAt(uint64_t offset, void *into, uint64_t length) const
{
    return velm::readAt(m_fd, offset, into, size_t(length)) == length;
}

std::unique_ptr<FaceModel> FaceModel::open(const std::string &path, std::string *error)
{
    auto fail = [&](const std::string &why) -> std::unique_ptr<FaceModel> {
        if (error)
            *error = why;
        return nullptr;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail((errno == ENOENT ? "face model not found: " : "face model not readable: ") + path);
    std::unique_ptr<FaceModel> model(new FaceModel);
    model->m_path = path;
    model->m_fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !stampOf(fd, &model->m_stamp))
        return fail("face model not readable: " + path);
    const std::string unreadable = "face model unreadable: " + path;
    // Every section is read with pread and checked for its length: a file cut short or
    // rewritten while it is read gives a short read or values that fail the checks below.
    const uint64_t size = uint64_t(st.st_size);
    FaceModelHeader &h = model->m_header;
    if (size < sizeof h || !model->readAt(0, &h, sizeof h))
        return fail(unreadable + " (not a converted face model)");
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
    const std::string truncated = unreadable + " (truncated)";

    try {
        std::string detector(size_t(h.detectorSize), '\0');
        if (!model->readAt(h.detectorOffset, detector.data(), h.detectorSize))
            return fail(truncated);
        std::istringstream in(std::move(detector));
        dlib::deserialize(model->m_detector, in);
    } catch (const std::exception &e) {
        return fail(unreadable + " (" + firstLine(e.what()) + ")");
    }
    if (model->m_detector.num_detectors() == 0)
        return fail(unreadable + " (no face detector)");

    std::vector<float> shape(size_t(h.parts) * 2);
    if (!model->readAt(h.initialShapeOffset, shape.data(), s.initialShape))
        return fail(truncated);
    model->m_initialShape.set_size(long(h.parts) * 2);
    for (uint32_t i = 0; i < h.parts * 2; ++i)
        model->m_initialShape(i) = shape[i];

    std::vector<uint32_t> anchors(size_t(h.cascades) * h.pixels);
    std::vector<float> deltas(size_t(h.cascades) * h.pixels * 2);
    if (!model->readAt(h.anchorsOffset, anchors.data(), s.anchors) || !model->readAt(h.deltasOffset, deltas.data(), s.deltas))
        return fail(truncated);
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
    model->m_splits.resize(size_t(h.cascades) * h.trees * h.splits);
    if (!model->readAt(h.splitsOffset, model->m_splits.data(), s.splits))
        return fail(truncated);
    for (const FaceModelSplit &split : model->m_splits) {
        if (split.idx1 >= h.pixels || split.idx2 >= h.pixels)
            return fail(unreadable + " (pixel index out of range)");
    }
    if (error)
        error->clear();
    return model;
}

dlib::full_object_detection FaceModel::landmarks(const GreyImage &image, const dlib::rectangle &rect) const
{
    // dlib::shape_predictor::operator(), step for step: each cascade reads its feature pixels
    // around the current shape, then every tree of it walks its splits to a leaf and adds that
    // leaf's shape offsets, in the trees' order. Only the leaf each tree reaches is read from
    // the file (one of its splits + 1), a few kilobytes per cascade instead of all its leaves.
    checkUnchanged();
    const FaceModelHeader &h = m_header;
    const uint64_t shapeSize = uint64_t(h.parts) * 2;
    const uint64_t leafBytes = shapeSize * sizeof(float);
    const uint64_t leavesPerTree = uint64_t(h.splits) + 1;
    dlib::matrix<float, 0, 1> current = m_initialShape;
    std::vector<float> pixels;
    std::vector<float> leaf(shapeSize);
    for (uint32_t c = 0; c < h.cascades; ++c) {
        dlib::impl::extract_feature_pixel_values(image, rect, current, m_initialShape, m_anchors[c], m_deltas[c],
                                                 pixels);
        for (uint32_t t = 0; t < h.trees; ++t) {
            const uint64_t tree = uint64_t(c) * h.trees + t;
            const FaceModelSplit *splits = m_splits.data() + tree * h.splits;
            uint32_t i = 0;
            while (i < h.splits) {
                const FaceModelSplit &s = splits[i];
                i = (pixels[s.idx1] - pixels[s.idx2] > s.thresh) ? 2 * i + 1 : 2 * i + 2;
            }
            // A read that comes back short is a file cut short or written over while this run
            // read it (a copy that keeps the file's time may even leave it as it was by the end):
            // the leaves read so far are no answer.
            if (!readAt(h.leavesOffset + (tree * leavesPerTree + (i - h.splits)) * leafBytes, leaf.data(), leafBytes)) {
                checkUnchanged();
                throw FaceModelChanged("face model changed on disk while landmarks were read: " + m_path +
                                         " (cut short or written over)");
            }
            for (uint64_t k = 0; k < shapeSize; ++k)
                current(long(k)) += leaf[k];
        }
    }
    // A file written over while the run read it gives landmarks anywhere: they are not given.
    checkUnchanged();
    // Nor are landmarks that lie outside the image by more than its size: leaves that put a
    // face's eyes billions of pixels away are a damaged model, not a face.
    const double columns = double(num_columns(image)), rows = double(num_rows(image));
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
    std::vector<dlib::point> parts(h.parts);
    for (uint32_t i = 0; i < h.parts; ++i) {
        const dlib::dpoint p = toImage(dlib::impl::location(current, i));
        if (!(p.x() >= -columns && p.x() <= 2 * columns && p.y() >= -rows && p.y() <= 2 * rows))
            throw std::runtime_error("face model gives landmarks far outside the photo: " + m_path +
                                     " (a damaged model; convert it again)");
        parts[i] = p;
    }
    return dlib::full_object_detection(rect, parts);
}

} // namespace velm
