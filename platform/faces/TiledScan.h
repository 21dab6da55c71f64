#pragma once
// dlib's frontal face scan of a large image, spread over the processor's cores and read in
// pieces. dlib scans a pyramid of the image, each level 5/6 of the one above, and holds the HOG
// features of every level at once (about 6 bytes a pixel of the image: 300 MB on a 48-megapixel
// photo, on one thread). Here each of the upper levels is cut into tiles, every tile with a
// margin wide enough for the detector's 80-pixel window, and each tile is drawn at its level
// from the image, scanned on its own and let go; the levels below, a small image by then, are
// scanned whole as dlib scans them. A window belongs to the tile that holds its centre, so each
// window is reported by one tile.
#include <dlib/geometry/drectangle.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <QImage>
#include <QRect>
#include <functional>
#include <vector>

namespace velm::faces {

// A tile's own part, a multiple of the detector's 8-pixel cells, and its margin. A window whose
// centre lies in the own part reaches half its 80 pixels beyond it, and dlib's HOG reads a
// little further: a cell's histogram takes votes from half a cell around it, the blocks that
// normalise it reach a cell further and the gradients a pixel: 53 pixels (tiles of the photo's
// own size with margins of 56 gave every window dlib gives the whole level, to the same score;
// 48 did not). Eight cells leave room for a tile drawn at a lower level lying a pixel off that
// level's grid. 1024 pixels keep the margins' extra work near a quarter, and a tile's pixels and
// features (about 7 bytes a pixel) near 9 MB, so that eight threads add some 80 MB to a
// 48-megapixel photo's 183.
inline constexpr int kTileSide = 1024;
inline constexpr int kTileMargin = 64;
// The levels from the first of at most this area down are scanned whole, on one thread, from
// one copy drawn at that level: their pixels and features together come to about three times
// its own, and their scan to about as much as four tiles'.
inline constexpr qint64 kWholeArea = 1280 * 1280;

// One tile of a pyramid level, in pixels of that level: the part it reports windows for and
// the part it scans (the same, grown by the margin, within the level).
struct Tile {
    QRect own;
    QRect scanned;
};

// The tiles of a level of size levelSize: own parts of side by side (the last in a row or
// column shorter) that cover the level once, each scanned margin pixels further on every side.
std::vector<Tile> tilesOf(QSize levelSize, int side, int margin);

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

// One piece of the scan: a tile of one level, or the lower levels scanned whole.
struct ScanJob {
    QRect source;  // the part of the image drawn, in its pixels
    QSize drawn;   // its size at the level
    QRectF own;    // windows whose centres lie here are reported (image pixels)
    int level;     // 0 for the image's own size, each next one 5/6 of the one above
    bool whole;    // the level and every one below it, as dlib scans them
    double cost;   // pixels scanned
};

// The pieces of the scan of an image of imageSize, dearest first: the levels whose area is
// above kWholeArea, cut into tiles (tilesOf), each drawn from the image at its level; then
// the rest of the pyramid in one piece.
std::vector<ScanJob> scanJobs(QSize imageSize);

// Runs job(0) ... job(count - 1) on threads threads (the caller's among them), each index
// once. The first exception thrown stops the rest and is thrown again here.
void runOnThreads(size_t count, unsigned threads, const std::function<void(size_t)> &job);

struct FoundWindow {
    dlib::drectangle rect;  // pixels of the image scanned
    double score;
};

// Every window of the detector's pyramid on image (any QImage format of 24 or 32 bits a pixel,
// read in place, never copied whole; a 32-bit one is read as it lies, tile by tile) scoring above threshold, on threads threads. The detector
// is copied for each thread. Throws what dlib throws.
std::vector<FoundWindow> scanInTiles(const QImage &image, const dlib::frontal_face_detector &detector, double threshold,
                                     unsigned threads);

} // namespace velm::faces
