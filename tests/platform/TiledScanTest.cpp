// The large photo's scan in tiles: every window of every pyramid level is scanned by exactly one
// tile, with all the pixels dlib's HOG reads for it, and the scan runs on as many threads as
// the cores the process may use.
#include "TiledScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sched.h>
#include <stdexcept>
#include <vector>

namespace {

using velm::faces::ScanJob;
using velm::faces::Tile;

// dlib's frontal face detector: an 80-pixel window moved in steps of its 8-pixel cells over
// every level of a pyramid, each level 5/6 of the one above, down to 64 pixels a side.
constexpr int kWindow = 80;
constexpr int kCell = 8;
// What dlib's HOG reads beyond a window's edge: a cell's histogram takes votes from half a
// cell around it, the blocks that normalise it a cell further, the gradients one pixel more.
constexpr int kHogReach = kCell / 2 + kCell + 1;

std::vector<QSize> levelsOf(QSize image)
{
    std::vector<QSize> levels;
    for (double k = 1;; k *= 5.0 / 6.0) {
        const QSize s(int(std::lround(image.width() * k)), int(std::lround(image.height() * k)));
        if (s.width() < 64 || s.height() < 64)
            return levels;
        levels.push_back(s);
    }
}

// Phone photos at 12 and 48 megapixels either way up, one just over the size scanned whole,
// and one whose sides are no multiple of anything.
const QSize kPhotos[] = {{4032, 3024}, {3024, 4032}, {8000, 6000}, {2049, 1536}, {5001, 2999}};

// Each level's tiles, as the scan lays them out.
TEST(TiledScan, EveryWindowOfALevelIsScannedByOneTileWithAllThePixelsItsHogReads)
{
    for (const QSize photo : kPhotos) {
        for (const QSize level : levelsOf(photo)) {
            SCOPED_TRACE(testing::Message() << photo.width() << "x" << photo.height() << " level " << level.width() << "x"
                                            << level.height());
            const std::vector<Tile> tiles = velm::faces::tilesOf(level, velm::faces::kTileSide, velm::faces::kTileMargin);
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

// The scan's pieces: the upper levels in tiles that answer for the whole photo once each, the
// first level of at most kWholeArea and every level below it in one piece.
TEST(TiledScan, EveryLevelOfThePyramidIsScannedOnce)
{
    const qint64 wholeArea = velm::faces::kWholeArea;
    for (const QSize photo : kPhotos) {
        SCOPED_TRACE(testing::Message() << photo.width() << "x" << photo.height());
        const std::vector<QSize> levels = levelsOf(photo);
        int firstWhole = int(levels.size());
        for (int k = 1; k < int(levels.size()); ++k)
            if (qint64(levels[k].width()) * levels[k].height() <= wholeArea) {
                firstWhole = k;
                break;
            }
        const std::vector<ScanJob> jobs = velm::faces::scanJobs(photo);
        const QRect image(QPoint(0, 0), photo);
        std::vector<double> ownArea(levels.size(), 0.0);
        int wholeJobs = 0;
        for (const ScanJob &job : jobs) {
            EXPECT_TRUE(image.contains(job.source));
            ASSERT_GE(job.level, 0);
            ASSERT_LT(job.level, int(levels.size()));
            if (job.whole) {
                ++wholeJobs;
                EXPECT_EQ(job.level, firstWhole);
                EXPECT_EQ(job.source, image);
                EXPECT_EQ(job.drawn, levels[job.level]);
                continue;
            }
            EXPECT_LT(job.level, firstWhole);
            ownArea[job.level] += job.own.width() * job.own.height();
        }
        EXPECT_EQ(wholeJobs, firstWhole < int(levels.size()) ? 1 : 0);
        for (int k = 0; k < firstWhole; ++k)
            EXPECT_NEAR(ownArea[k], double(photo.width()) * photo.height(), 1e-6 * photo.width() * photo.height()) << "level " << k;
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
}

} // namespace
