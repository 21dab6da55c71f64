#pragma once
// The face model in the form this project loads: dlib's HOG frontal face detector and the
// 68-point shape predictor of Debian's libdlib-data, converted once at build time
// (velm-face-model) into one file that loads in a few milliseconds.
//
// dlib keeps its built-in detector compressed (about a second to unpack) and stores the
// predictor's 100 MB of floats value by value (about two seconds to read). The converted file
// holds the detector written with dlib::serialize (a few kilobytes, read in milliseconds) and
// the predictor's arrays raw, at aligned offsets, so that they are mapped in one piece and
// used where they lie. The predictor here runs dlib's cascade on those arrays and gives the
// same landmarks as dlib::shape_predictor on the packaged file.
//
// File layout (native byte order; the build makes the file for the machine it runs on):
//   FaceModelHeader, then at the offsets it gives:
//   detector      the serialised dlib::frontal_face_detector
//   initialShape  float[2 * parts]
//   anchors       uint32[cascades][pixels]          landmark each feature pixel hangs from
//   deltas        float[cascades][pixels][2]        the pixel's offset from that landmark
//   splits        {uint32 idx1, idx2; float thresh}[cascades][trees][splits]
//   leaves        float[cascades][trees][splits + 1][2 * parts]
//
// Thread safety: a FaceModel is immutable once opened; landmarks() may run on any number of
// threads at once. dlib's detector is not: copy detector() for each thread.
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/full_object_detection.h>
#include <dlib/image_processing/generic_image.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm {

// Grey pixels held by the caller (one byte each, rows bytesPerRow apart), read in place by
// dlib's scanner and by landmarks() through dlib's generic image functions below.
struct GreyImage {
    const unsigned char *pixels = nullptr;
    long rows = 0;
    long columns = 0;
    long bytesPerRow = 0;

    static GreyImage of(const dlib::array2d<unsigned char> &image)
    {
        return {image.size() ? &image[0][0] : nullptr, image.nr(), image.nc(), long(image.width_step())};
    }
};

inline long num_rows(const GreyImage &image) { return image.rows; }
inline long num_columns(const GreyImage &image) { return image.columns; }
inline const void *image_data(const GreyImage &image) { return image.pixels; }
inline long width_step(const GreyImage &image) { return image.bytesPerRow; }

struct FaceModelHeader {
    static constexpr char kMagic[8] = {'V', 'E', 'L', 'M', 'F', 'M', '0', '1'};
    char magic[8];
    uint32_t headerSize;
    uint32_t parts;             // landmarks (68)
    uint32_t cascades;
    uint32_t trees;             // per cascade
    uint32_t splits;            // per tree; a full tree of splits + 1 leaves
    uint32_t pixels;            // feature pixels per cascade
    uint64_t detectorOffset, detectorSize;
    uint64_t initialShapeOffset, anchorsOffset, deltasOffset, splitsOffset, leavesOffset;
    uint64_t fileSize;
};

struct FaceModelSplit {
    uint32_t idx1, idx2;
    float thresh;
};

class FaceModel {
public:
    ~FaceModel();
    FaceModel(const FaceModel &) = delete;
    FaceModel &operator=(const FaceModel &) = delete;

    // Maps a converted model file. nullptr, with *error (one line naming the file), when it is
    // missing, not a converted model, truncated or inconsistent.
    static std::unique_ptr<FaceModel> open(const std::string &path, std::string *error);

    const dlib::frontal_face_detector &detector() const { return m_detector; }
    unsigned parts() const { return m_header.parts; }
    // The landmarks of the face in rect, as dlib::shape_predictor gives them. Throws
    // std::runtime_error (naming the file) when the file was changed in place since it was
    // opened (its trees are read from the file, which was checked only then).
    dlib::full_object_detection landmarks(const GreyImage &image, const dlib::rectangle &rect) const;

    // Every tree of a landmark run reads a leaf of its own, all over the model's 40-odd
    // megabytes of leaves: left to page faults that is several hundred faults on the way to
    // the result, each dearer on a virtual machine than mapping all of the file's pages (in
    // the page cache) in one call. While a TreesMapped exists the trees are mapped that way;
    // when the last one goes they are unmapped again, so that they count in the process's
    // memory only while landmarks are taken. Any number may exist at once, on any threads.
    // Without the call (before Linux 5.14) the pages are faulted in as they are read.
    //
    // Since the pages come back from the file, the file is checked first: one cut short or
    // written over in place since it was opened (its size or modification time differ) would
    // give a bus error or landmarks anywhere; the constructor then throws std::runtime_error
    // naming the file. A file replaced by renaming a new one over it leaves the opened one as
    // it was. (A change made while a run is reading the trees is seen after the run, by
    // landmarks(); a file cut short in that very moment is beyond this check.)
    class TreesMapped {
    public:
        explicit TreesMapped(const FaceModel &model);
        ~TreesMapped();
        TreesMapped(const TreesMapped &) = delete;
        TreesMapped &operator=(const TreesMapped &) = delete;

    private:
        const FaceModel &m_model;
    };

    // Converts the packaged predictor (dlib's own file) and dlib's built-in detector into a
    // converted model file. False with *error when the input cannot be read or the output
    // written.
    static bool convert(const std::string &packagedPath, const std::string &outPath, std::string *error);

private:
    FaceModel() = default;

    // The opened file as it was when opened; checked before its pages are read again.
    struct Stamp {
        int64_t size = 0, modifiedSec = 0, modifiedNsec = 0;
        bool operator==(const Stamp &) const = default;
    };
    // Throws std::runtime_error when the file is no longer as it was opened.
    void checkUnchanged() const;

    FaceModelHeader m_header{};
    const unsigned char *m_data = nullptr;
    size_t m_size = 0;
    std::string m_path;
    int m_fd = -1;  // kept open: the mapped file itself, whatever its name now points to
    Stamp m_stamp;
    dlib::frontal_face_detector m_detector;
    dlib::matrix<float, 0, 1> m_initialShape;
    std::vector<std::vector<unsigned long>> m_anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> m_deltas;
    const FaceModelSplit *m_splits = nullptr;
    const float *m_leaves = nullptr;

    // The page-aligned start of the splits and leaves, which run to the file's end.
    uint64_t treesStart() const;
    mutable std::mutex m_treesMutex;
    mutable int m_treeUsers = 0;  // TreesMapped objects alive
};

} // namespace velm

template <>
struct dlib::image_traits<velm::GreyImage> {
    using pixel_type = unsigned char;
};
