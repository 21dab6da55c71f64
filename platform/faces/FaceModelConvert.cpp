// The build-time half of the face model: reading dlib's packaged files and writing the
// converted one. Kept out of the detector module, which never converts.
#include "FaceModel.h"
#include "FaceModelLayout.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velm {

// Reads the packaged predictor's parts from dlib's stream, refuses any layout the raw arrays
// cannot hold, serialises dlib's built-in detector, lays every section out at 64-byte offsets and
// builds the whole file in memory before writing it. True only once the file is renamed into
// place.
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
        // The version comes first, then the parts in the order read below. Any error dlib throws
        // while reading lands in the catch, reported by its first line.
        dlib::deserialize(version, in);
        if (version != 1)
            return fail(packagedPath + ": not a dlib shape predictor of version 1");
        dlib::deserialize(initialShape, in);
        dlib::deserialize(forests, in);
        dlib::deserialize(anchors, in);
        dlib::deserialize(deltas, in);
    } catch (const std::exception &e) {
        return fail(packagedPath + ": " + face_model::firstLine(e.what()));
    }

    FaceModelHeader h{};
    std::memcpy(h.magic, FaceModelHeader::kMagic, sizeof h.magic);
    h.headerSize = sizeof h;
    // These checks come before the sizes are taken from the first cascade and tree, which would
    // otherwise index empty vectors. The shape holds x and y for each landmark, so its length must
    // be even: 136 floats give 68 parts.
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
            // Each tree needs splits + 1 leaves so that landmarks() can turn the node index it
            // ends on into a leaf number by subtracting splits. For example, 15 splits give leaves
            // 0 to 15.
            if (tree.splits.size() != h.splits || tree.leaf_values.size() != size_t(h.splits) + 1)
                return fail(packagedPath + ": trees of different sizes");
            for (const auto &leaf : tree.leaf_values)
                if (leaf.size() != initialShape.size())
                    return fail(packagedPath + ": leaves of different sizes");
            // The same index checks that open() repeats when loading; here a bad packaged file
            // fails at build time instead.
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

    // sectionSizes depends only on the counts set above, so it is known before any offset is
    // filled in.
    const face_model::Sections s = face_model::sectionSizes(h);
    // The header is 96 bytes, so the detector starts at 128; each later section begins at the next
    // multiple of 64 after the end of the previous one.
    h.detectorOffset = face_model::aligned(sizeof h);
    h.detectorSize = detector.size();
    h.initialShapeOffset = face_model::aligned(h.detectorOffset + h.detectorSize);
    h.anchorsOffset = face_model::aligned(h.initialShapeOffset + s.initialShape);
    h.deltasOffset = face_model::aligned(h.anchorsOffset + s.anchors);
    h.splitsOffset = face_model::aligned(h.deltasOffset + s.deltas);
    h.leavesOffset = face_model::aligned(h.splitsOffset + s.splits);
    // No padding follows the leaves. open() compares this value with the file's size on disk.
    h.fileSize = h.leavesOffset + s.leaves;

    // The string starts zero-filled, so the gaps left by alignment are written as zeros.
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
    // Anchors and deltas advance once per cascade, and splits and leaves once per tree. Each
    // pointer therefore moves through its section in the index order that landmarks() uses.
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
        // Closing before testing the stream means a failure while flushing the last data is also
        // reported.
        file.close();
        if (!file)
            return fail("cannot write " + temporary);
    }
    // On POSIX, rename replaces an existing outPath in a single step.
    if (std::rename(temporary.c_str(), outPath.c_str()) != 0)
        return fail("cannot rename " + temporary + " to " + outPath + ": " + std::strerror(errno));
    return true;
}

} // namespace velm
