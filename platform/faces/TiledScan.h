#pragma once
// dlib's frontal face scan of a large image, spread over the processor's cores and streamed.
// dlib scans a pyramid of the image, each level made from the one above by its bilinear 5/6
// resize, and holds every level's HOG features at once (about 6 bytes a pixel of the image: 300
// MB on a 48-megapixel photo, on one thread). Here each level is made exactly as dlib makes it,
// row by row from the rows of the level above, so every window gets dlib's own features and
// score; but no level is held whole: each is cut into bands of rows, a band is scanned in tiles
// once its rows and the margin below them are made, and rows no band and no lower level still
// needs are let go. The image itself is read where it lies. A window belongs to the one tile of
// one band that holds its centre; each tile scans every pixel the HOG reads for the windows it
// owns, so each window is scored once, to the bit as dlib scores it.
#include <dlib/image_processing/frontal_face_detector.h>

#include <QImage>
#include <QRect>
#include <functional>
#include <vector>

namespace velm::faces {

// A tile's own part is kTileSide columns of its level by its band's rows, both multiples of the
// detector's 8-pixel cells, and its margin. A window whose centre lies in the own part reaches
// half its 80 pixels beyond it, and dlib's HOG reads a little further: a cell's histogram takes
// votes from half a cell around it, the blocks that normalise it reach a cell further and the
// gradients a pixel: 53 pixels; the margin is the next multiple of a cell above, and a little.
inline constexpr int kTileSide = 1024;
inline constexpr int kTileMargin = 64;
// The image's rows let in at each step of the scan, and each level's rows per band. Every level
// moves down the image as fast as the image does, and holds its band's rows, their margins and
// the rows made since: the rows of a 48-megapixel photo's levels together come to some 60 MB,
// and each thread's tile with its features to some 4. Each band's HOG is computed again over
// its margins (half as many rows again); taller bands would spare some of that for memory. The
// image itself is held by the caller: its bands are taller.
inline constexpr int kBandRows = 256;
inline constexpr int kImageBandRows = 512;

// One level of the pyramid: its size, as dlib's pyramid_down<6> makes it from the level above
// (5/6 of each side, rounded down), and the own rows of each of its bands.
struct PyramidLevel {
    QSize size;
    int bandRows;
};

// The levels dlib's scanner (detector's) scans on an image of imageSize: as many as dlib counts,
// down to its least level, at most its most levels.
std::vector<PyramidLevel> pyramidLevels(QSize imageSize, const dlib::frontal_face_detector &detector);

// One tile of a level, in pixels of that level: the part it reports windows for and the part it
// scans (the same, grown by the margin, within the level).
struct Tile {
    QRect own;
    QRect scanned;
};

// The tiles of a level of size levelSize: own parts of own's size side by side (the last in a
// row or column shorter) that cover the level once, each scanned margin pixels further on every
// side. Row by row: the tiles of one band follow each other.
std::vector<Tile> tilesOf(QSize levelSize, QSize own, int margin);

// How many threads scan: one per core the machine reports (at least one; 0 means unknown), at
// most kMostScanThreads, which holds the scan's memory: each thread holds one tile's pixels
// and features.
constexpr unsigned kMostScanThreads = 8;
unsigned scanThreads(unsigned hardwareThreads);
// The cores this process may run on (its affinity mask: a machine of 48 cores may give it 2),
// else std::thread::hardware_concurrency; 0 when unknown.
unsigned usableCores();

// A copy of detector that scans only the first levels of an image's pyramid.
dlib::frontal_face_detector topLevelsOf(const dlib::frontal_face_detector &detector, unsigned levels);

// Runs job(0) ... job(count - 1) on threads threads (the caller's among them), each index
// once. The first exception thrown stops the rest (no index starts after it) and is thrown
// again here.
void runOnThreads(size_t count, unsigned threads, const std::function<void(size_t)> &job);

struct FoundWindow {
    dlib::rectangle rect;  // pixels of the image scanned, as dlib gives them
    double score;          // over the detector's own threshold, as dlib's detection_confidence
    unsigned long detector;  // which of the detector's filters found it (dlib's weight_index)
};

// Every window of the detector's pyramid on image scoring at least threshold, before windows
// that overlap are told apart: what dlib's scanner finds on the whole image, in no set order.
// image is any QImage; RGB888, RGB32 and premultiplied ARGB32 are read in place, any other
// format is converted first. Runs on threads threads; throws what dlib throws.
std::vector<FoundWindow> scanPyramid(const QImage &image, const dlib::frontal_face_detector &detector, double threshold,
                                     unsigned threads);

// dlib's detector's own choice among windows that overlap (its non-max suppression by its
// overlap tester): best first, a window that overlaps one kept is dropped.
std::vector<FoundWindow> suppressOverlaps(std::vector<FoundWindow> windows, const dlib::frontal_face_detector &detector);

// What dlib's detector(image, found, threshold) gives, best first: scanPyramid, then
// suppressOverlaps.
std::vector<FoundWindow> scanInTiles(const QImage &image, const dlib::frontal_face_detector &detector, double threshold,
                                     unsigned threads);

} // namespace velm::faces
