// The large photo's streamed scan: each pyramid level made as dlib makes it, band by band, every
// window scored once, by the tile of the band that owns it, to the bit as dlib's own detector
// scores it on the whole photo; and the scan runs on as many threads as the cores the process
// may use.
#include "DlibImages.h"
#include "TiledScan.h"

#include <QPainter>
#include <dlib/image_processing/frontal_face_detector.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using velm::faces::FoundWindow;
using velm::faces::PyramidLevel;
using velm::faces::Tile;

// dlib's frontal face detector: an 80-pixel window moved in steps of its 8-pixel cells over
// every level of a pyramid, each level 5/6 of the one above.
constexpr int kWindow = 80;
constexpr int kCell = 8;
// What dlib's HOG reads beyond a window's edge: a cell's histogram takes votes from half a
// cell around it, the blocks that normalise it a cell further, the gradients one pixel more.
constexpr int kHogReach = kCell / 2 + kCell + 1;

const dlib::frontal_face_detector &dlibDetector()
{
    static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    return detector;
}

// Phone photos at 12 and 48 megapixels either way up, one just over the size scanned in
// bands, and one whose sides are no multiple of anything.
const QSize kPhotos[] = {{4032, 3024}, {3024, 4032}, {8000, 6000}, {2049, 1536}, {5001, 2999}};

// The levels are dlib's: each side 5/6 of the one above rounded down (pyramid_down<6>), as
// many as dlib's scanner counts on the photo.
TEST(TiledScan, TheLevelsAreTheSizesDlibsPyramidMakes)
{
    for (const QSize photo : {QSize(4032, 3024), QSize(2049, 1536), QSize(301, 97)}) {
        SCOPED_TRACE(testing::Message() << photo.width() << "x" << photo.height());
        const std::vector<PyramidLevel> levels = velm::faces::pyramidLevels(photo, dlibDetector());
        ASSERT_FALSE(levels.empty());
        dlib::array2d<unsigned char> level(photo.height(), photo.width()), next;
        const dlib::pyramid_down<6> down;
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].size, QSize(int(level.nc()), int(level.nr()))) << "level " << i;
            down(level, next);
            dlib::swap(level, next);
        }
    }
}

// Each level's bands and tiles, as the scan lays them out.
TEST(TiledScan, EveryWindowOfALevelIsScannedByOneTileWithAllThePixelsItsHogReads)
{
    for (const QSize photo : kPhotos) {
        for (const PyramidLevel &pl : velm::faces::pyramidLevels(photo, dlibDetector())) {
            const QSize level = pl.size;
            SCOPED_TRACE(testing::Message() << photo.width() << "x" << photo.height() << " level " << level.width() << "x"
                                            << level.height());
            ASSERT_EQ(pl.bandRows % kCell, 0);
            const std::vector<Tile> tiles =
                velm::faces::tilesOf(level, QSize(velm::faces::kTileSide, pl.bandRows), velm::faces::kTileMargin);
            const QRect whole(QPoint(0, 0), level);
            // The own parts cover the level once: inside it, apart, and as large together.
            qint64 area = 0;
            for (size_t i = 0; i < tiles.size(); ++i) {
                EXPECT_TRUE(whole.contains(tiles[i].own));
                EXPECT_TRUE(tiles[i].scanned.contains(tiles[i].own));
                EXPECT_TRUE(whole.contains(tiles[i].scanned));
                // Cells fall where the whole level's fall.
                EXPECT_EQ(tiles[i].scanned.x() % kCell, 0);
                EXPECT_EQ(tiles[i].scanned.y() % kCell, 0);
                area += qint64(tiles[i].own.width()) * tiles[i].own.height();
                for (size_t j = i + 1; j < tiles.size(); ++j)
                    EXPECT_FALSE(tiles[i].own.intersects(tiles[j].own));
            }
            EXPECT_EQ(area, qint64(level.width()) * level.height());
            // Every window position on the cells' grid: one tile holds its centre, and that
            // tile scans the window and what the HOG reads around it, as far as the level goes.
            if (level.width() < kWindow || level.height() < kWindow)
                continue;
            const int across = (level.width() - kWindow) / kCell + 1, down = (level.height() - kWindow) / kCell + 1;
            std::vector<int> owners(size_t(across) * down, 0);
            for (const Tile &t : tiles)
                for (int j = 0; j < down; ++j)
                    for (int i = 0; i < across; ++i) {
                        const int x = i * kCell, y = j * kCell;
                        if (!t.own.contains(QPoint(x + kWindow / 2, y + kWindow / 2)))
                            continue;
                        ++owners[size_t(j) * across + i];
                        const QRect read =
                            QRect(x - kHogReach, y - kHogReach, kWindow + 2 * kHogReach, kWindow + 2 * kHogReach).intersected(whole);
                        if (!t.scanned.contains(read))
                            ADD_FAILURE() << "the window at " << x << "," << y << " reads beyond its tile";
                    }
            for (int j = 0; j < down; ++j)
                for (int i = 0; i < across; ++i)
                    if (owners[size_t(j) * across + i] != 1)
                        ADD_FAILURE() << "the window at " << i * kCell << "," << j * kCell << " belongs to "
                                      << owners[size_t(j) * across + i] << " tiles";
        }
    }
}

// A group photo of dlib's examples enlarged by Qt to width, in format.
QImage groupPhoto(const char *name, int width, QImage::Format format)
{
    const QImage photo(QStringLiteral(VELM_DLIB_EXAMPLE_FACES "/") + QString::fromLatin1(name));
    EXPECT_FALSE(photo.isNull()) << "dlib's example photos (libdlib-dev) not found: " << name;
    return photo.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(format);
}

std::vector<FoundWindow> fromDlib(const std::vector<dlib::rect_detection> &found)
{
    std::vector<FoundWindow> windows;
    for (const dlib::rect_detection &d : found)
        windows.push_back({d.rect, d.detection_confidence, d.weight_index});
    return windows;
}

// The same windows, one for one, with the same scores.
void expectSameWindows(std::vector<FoundWindow> ours, std::vector<FoundWindow> dlibs, const std::string &what)
{
    auto order = [](const FoundWindow &a, const FoundWindow &b) {
        return std::make_tuple(a.detector, a.rect.top(), a.rect.left(), a.rect.bottom(), a.rect.right()) <
               std::make_tuple(b.detector, b.rect.top(), b.rect.left(), b.rect.bottom(), b.rect.right());
    };
    std::sort(ours.begin(), ours.end(), order);
    std::sort(dlibs.begin(), dlibs.end(), order);
    size_t i = 0, j = 0, missed = 0, extra = 0, off = 0;
    double worst = 0;
    while (i < ours.size() || j < dlibs.size()) {
        if (j == dlibs.size() || (i < ours.size() && order(ours[i], dlibs[j]))) {
            if (++extra <= 5)
                ADD_FAILURE() << what << ": a window dlib does not give at " << ours[i].rect.left() << "," << ours[i].rect.top()
                              << " (" << ours[i].rect.width() << " wide), score " << ours[i].score;
            ++i;
        } else if (i == ours.size() || order(dlibs[j], ours[i])) {
            if (++missed <= 5)
                ADD_FAILURE() << what << ": dlib's window at " << dlibs[j].rect.left() << "," << dlibs[j].rect.top() << " ("
                              << dlibs[j].rect.width() << " wide), score " << dlibs[j].score << ", is missed";
            ++j;
        } else {
            const double d = std::abs(ours[i].score - dlibs[j].score);
            worst = std::max(worst, d);
            // Within float rounding: dlib sums its filters' responses in single precision.
            if (d > 1e-5 && ++off <= 5)
                ADD_FAILURE() << what << ": the window at " << dlibs[j].rect.left() << "," << dlibs[j].rect.top() << " ("
                              << dlibs[j].rect.width() << " wide) scores " << ours[i].score << ", dlib " << dlibs[j].score;
            ++i;
            ++j;
        }
    }
    EXPECT_EQ(missed + extra + (worst > 1e-5 ? off : 0), 0u) << what << ": " << missed << " missed, " << extra << " extra, " << off
                                                            << " scored otherwise (worst by " << worst << ")";
    std::printf("%s: %zu windows, worst score apart by %g\n", what.c_str(), dlibs.size(), worst);
}

// Every window dlib's detector gives on a whole photo, before it drops windows that overlap
// better ones: its own scan, with an overlap test that never holds.
std::vector<FoundWindow> everyDlibWindow(const dlib::array2d<dlib::rgb_pixel> &image, double threshold)
{
    const dlib::frontal_face_detector &detector = dlibDetector();
    std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
    for (unsigned long i = 0; i < detector.num_detectors(); ++i)
        weights.push_back(detector.get_w(i));
    dlib::frontal_face_detector all(detector.get_scanner(), dlib::test_box_overlap(1, 1), weights);
    std::vector<dlib::rect_detection> found;
    all(image, found, threshold);
    return fromDlib(found);
}

// Scores down to this are compared: a face's windows around it, and much that is no face.
constexpr double kLowest = -0.3;
// Where the app draws the line between a face and no face.
constexpr double kFaceThreshold = 0.15;

// The streamed scan against dlib's detector on the whole photo (no upsampling): group photos
// enlarged by Qt to widths that cross bands and tiles at every level, read in both of the
// layouts the scan reads in place. Every window dlib scores is scored, once, to the same
// score, and none else; and after dlib's own choice among overlapping windows and the face
// threshold, the same faces.
TEST(TiledScan, EveryWindowIsScoredAsDlibsOwnDetectorScoresItOnTheWholePhoto)
{
    const struct {
        const char *name;
        int width;
        QImage::Format format;
        bool faces;  // also the faces after dlib's choice (a second scan by dlib)
    } rows[] = {{"2008_002470.jpg", 2049, QImage::Format_RGB888, true},
                {"2008_002470.jpg", 4032, QImage::Format_RGB32, true},
                {"bald_guys.jpg", 8000, QImage::Format_RGB32, false}};
    const unsigned threads = velm::faces::scanThreads(velm::faces::usableCores());
    for (const auto &row : rows) {
        const QImage photo = groupPhoto(row.name, row.width, row.format);
        const std::string what = std::string(row.name) + " at " + std::to_string(photo.width()) + "x" + std::to_string(photo.height());
        SCOPED_TRACE(what);
        const std::vector<FoundWindow> ours = velm::faces::scanPyramid(photo, dlibDetector(), kLowest, threads);
        std::vector<FoundWindow> dlibs;
        {
            const dlib::array2d<dlib::rgb_pixel> image = velm::test::rgb(photo);
            dlibs = everyDlibWindow(image, kLowest);
            if (row.faces) {
                dlib::frontal_face_detector detector = dlibDetector();
                std::vector<dlib::rect_detection> faces;
                detector(image, faces, kFaceThreshold);
                expectSameWindows(velm::faces::scanInTiles(photo, dlibDetector(), kFaceThreshold, threads), fromDlib(faces),
                                  what + ", faces");
                EXPECT_GE(faces.size(), 5u);
            }
        }
        expectSameWindows(ours, dlibs, what);
    }
}

// One thread per core of the process's affinity mask, not of the machine.
TEST(TiledScan, ThreadsFollowTheCoresTheProcessMayRunOn)
{
    EXPECT_EQ(velm::faces::scanThreads(0), 1u);  // unknown: one
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2)
        GTEST_SKIP() << "this test runs on fewer than 2 cores";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const unsigned cores = velm::faces::usableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(cores, 2u);
    EXPECT_EQ(velm::faces::scanThreads(cores), 2u);
}

// Every index once, whichever thread takes it; the first failure is the caller's.
TEST(TiledScan, RunOnThreadsRunsEachIndexOnceAndPassesAFailureOn)
{
    for (const unsigned threads : {1u, 3u, 8u}) {
        std::vector<std::atomic<int>> runs(100);
        velm::faces::runOnThreads(runs.size(), threads, [&](size_t i) { ++runs[i]; });
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 1) << "index " << i << " on " << threads << " threads";
        EXPECT_THROW(velm::faces::runOnThreads(50, threads,
                                               [](size_t i) {
                                                   if (i == 7)
                                                       throw std::runtime_error("no");
                                               }),
                     std::runtime_error);
    }
    velm::faces::runOnThreads(0, 4, [](size_t) { ADD_FAILURE() << "nothing to run"; });
    // A failure stops the detection: on one thread, no index after the failing one starts.
    std::vector<int> ran(50, 0);
    EXPECT_THROW(velm::faces::runOnThreads(ran.size(), 1,
                                           [&](size_t i) {
                                               ++ran[i];
                                               if (i == 7)
                                                   throw std::runtime_error("no");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), 1), 8);
    // On several threads, the others take no more jobs once it is thrown: of 200 jobs of a
    // millisecond each, far fewer than all run after the eighth fails at once.
    std::atomic<int> started{0};
    EXPECT_THROW(velm::faces::runOnThreads(200, 2,
                                           [&](size_t i) {
                                               ++started;
                                               if (i == 7)
                                                   throw std::runtime_error("no");
                                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                           }),
                 std::runtime_error);
    EXPECT_LT(started.load(), 150);
}

} // namespace
