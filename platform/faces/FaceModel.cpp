#include "FaceModel.h"
#include "FaceModelLayout.h"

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
#include <sys/mman.h>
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
    if (m_data)
        ::munmap(const_cast<unsigned char *>(m_data), m_size);
    if (m_fd >= 0)
        ::close(m_fd);
}

void FaceModel::checkUnchanged() const
{
    Stamp now;
    if (!stampOf(m_fd, &now) || !(now == m_stamp))
        throw std::runtime_error("face model changed on disk since it was opened: " + m_path +
                                 " (start the program again to read it anew)");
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
    if (mapped == MAP_FAILED) {
        ::close(fd);
        return fail("face model not readable: " + path);
    }

    std::unique_ptr<FaceModel> model(new FaceModel);
    model->m_data = static_cast<const unsigned char *>(mapped);
    model->m_size = size;
    model->m_path = path;
    model->m_fd = fd;
    if (!stampOf(fd, &model->m_stamp))
        return fail("face model not readable: " + path);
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

uint64_t FaceModel::treesStart() const
{
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    return std::min(m_header.splitsOffset, m_header.leavesOffset) / page * page;
}

FaceModel::TreesMapped::TreesMapped(const FaceModel &model) : m_model(model)
{
    std::lock_guard lock(model.m_treesMutex);
    model.checkUnchanged();
    if (model.m_treeUsers > 0) {
        ++model.m_treeUsers;
        return;
    }
#ifdef MADV_POPULATE_READ
    // Fails with EFAULT, where a read would raise a bus error, for pages past the file's end.
    const uint64_t from = model.treesStart();
    if (::madvise(const_cast<unsigned char *>(model.m_data) + from, model.m_size - from, MADV_POPULATE_READ) != 0
        && errno == EFAULT) {
        (void)::madvise(const_cast<unsigned char *>(model.m_data) + from, model.m_size - from, MADV_DONTNEED);
        model.checkUnchanged();
        throw std::runtime_error("face model cut short on disk since it was opened: " + model.m_path);
    }
#endif
    ++model.m_treeUsers;
}

FaceModel::TreesMapped::~TreesMapped()
{
    std::lock_guard lock(m_model.m_treesMutex);
    if (--m_model.m_treeUsers > 0)
        return;
    // The mapping is private and never written: its pages come back from the file as they
    // are next read.
    const uint64_t from = m_model.treesStart();
    (void)::madvise(const_cast<unsigned char *>(m_model.m_data) + from, m_model.m_size - from, MADV_DONTNEED);
}

dlib::full_object_detection FaceModel::landmarks(const GreyImage &image, const dlib::rectangle &rect) const
{
    // dlib::shape_predictor::operator(), step for step, on the mapped arrays: each cascade
    // reads its feature pixels around the current shape, then every tree of it walks its splits
    // to a leaf and adds that leaf's shape offsets.
    checkUnchanged();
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
                // Checked when the file was opened; read again from it since.
                if (s.idx1 >= h.pixels || s.idx2 >= h.pixels) {
                    checkUnchanged();
                    throw std::runtime_error("face model damaged: " + m_path);
                }
                i = (pixels[s.idx1] - pixels[s.idx2] > s.thresh) ? 2 * i + 1 : 2 * i + 2;
            }
            const float *leaf = m_leaves + (tree * (uint64_t(h.splits) + 1) + (i - h.splits)) * shapeSize;
            for (uint64_t k = 0; k < shapeSize; ++k)
                current(long(k)) += leaf[k];
        }
    }
    // A file written over while the run read it gives landmarks anywhere: they are not given.
    checkUnchanged();
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
    std::vector<dlib::point> parts(h.parts);
    for (uint32_t i = 0; i < h.parts; ++i)
        parts[i] = toImage(dlib::impl::location(current, i));
    return dlib::full_object_detection(rect, parts);
}

} // namespace velm
