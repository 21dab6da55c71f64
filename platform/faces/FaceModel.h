#pragma once
// The face model in the form this project loads: dlib's HOG frontal face detector and the
// 68-point shape predictor of Debian's libdlib-data, converted once at build time
// (velm-face-model) into one file that loads in a few milliseconds.
//
// dlib keeps its built-in detector compressed (about a second to unpack) and stores the
// predictor's 100 MB of floats value by value (about two seconds to read). The converted file
// holds the detector written with dlib::serialize (a few kilobytes, read in milliseconds) and
// the predictor's arrays raw, at aligned offsets. Opening reads everything but the leaves into
// memory of the model's own and checks it; a landmark run reads from the file only the leaf
// that each tree reaches (a few MiB per face of the leaves' 62 MiB), so the process holds none
// of the leaves between runs. Nothing of the file is mapped, so a file cut short or written over
// while it is read gives an error, never a bus error. The predictor here runs dlib's
// cascade on those arrays and gives the same landmarks as dlib::shape_predictor on the
// packaged file.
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
#include <stdexcept>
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

// The model file changed in place since it was opened, or while a landmark run read it.
class FaceModelChanged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    // Reads a converted model file. nullptr, with *error (one line naming the file), when it is
    // missing, not a converted model, truncated or inconsistent.
    static std::unique_ptr<FaceModel> open(const std::string &path, std::string *error);

    const dlib::frontal_face_detector &detector() const { return m_detector; }
    unsigned parts() const { return m_header.parts; }
    // The landmarks of the face in rect, as dlib::shape_predictor gives them. Throws
    // FaceModelChanged (naming the file) when the file was changed in place since it was opened
    // or while the run read it (its leaves are read from the file at every run, and it was
    // checked only when opened): an error for that face, whose landmarks are lost, while a run
    // on another face reads the file as it then is, whole again if it was only being written
    // over meanwhile. Throws std::runtime_error when a landmark lies outside the image by more
    // than the image's size (a damaged model, whose landmarks are no answer for any face).
    dlib::full_object_detection landmarks(const GreyImage &image, const dlib::rectangle &rect) const;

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
    // Throws FaceModelChanged when the file is no longer as it was opened.
    void checkUnchanged() const;

    // Reads length bytes at offset of the opened file; false when fewer are there.
    bool readAt(uint64_t offset, void *into, uint64_t length) const;

    FaceModelHeader m_header{};
    std::string m_path;
    int m_fd = -1;  // kept open: the opened file itself, whatever its name now points to
    Stamp m_stamp;
    dlib::frontal_face_detector m_detector;
    dlib::matrix<float, 0, 1> m_initialShape;
    std::vector<std::vector<unsigned long>> m_anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> m_deltas;
    std::vector<FaceModelSplit> m_splits;  // checked when opened
};

} // namespace velm

template <>
struct dlib::image_traits<velm::GreyImage> {
    using pixel_type = unsigned char;
};
