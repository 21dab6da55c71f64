#include "TiledScan.h"

#include "ColourImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <sched.h>
#include <system_error>
#include <thread>

namespace velm::faces {

namespace {

// dlib's pyramid: each level 5/6 of the one above; no level is smaller than 64 pixels a side.
constexpr double kLevelStep = 5.0 / 6.0;
constexpr int kSmallestLevelSide = 64;
// A tile's own part, a multiple of the detector's 8-pixel cells, and its margin: half the
// 80-pixel window from a window's centre to its edge, and three cells on which dlib's HOG
// differs at a piece's edge (a cell's histogram is shared with its neighbours, and normalised
// over blocks of two by two). 1280 pixels keep the margins' extra work near a third, and a tile's
// pixels and features (about 7 bytes a pixel) near 15 MB.
constexpr int kTileSide = 1280;
constexpr int kTileMargin = 96;

struct Job {
    QRect source;      // the part of the image drawn
    QSize drawn;       // its size at the level
    QRectF own;        // windows whose centres lie here are reported (image pixels)
    bool whole;        // the level and every one below it, as dlib scans them
    double cost;       // pixels scanned
};

// The rows and columns of r as an image that reads image's pixels in place.
QImage viewOf(const QImage &image, const QRect &r)
{
    const qsizetype bytes = image.depth() / 8;
    return QImage(image.constBits() + qsizetype(r.y()) * image.bytesPerLine() + r.x() * bytes, r.width(), r.height(),
                  image.bytesPerLine(), image.format());
}

std::vector<FoundWindow> scan(const QImage &image, const Job &job, dlib::frontal_face_detector &detector, double threshold)
{
    QImage piece = viewOf(image, job.source);
    if (job.drawn != job.source.size())
        piece = piece.scaled(job.drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (piece.format() != QImage::Format_RGB888)
        piece.convertTo(QImage::Format_RGB888);
    const ColourImage colour{piece.constBits(), piece.height(), piece.width(), long(piece.bytesPerLine())};
    std::vector<dlib::rect_detection> found;
    detector(colour, found, threshold);
    const double fx = double(job.source.width()) / job.drawn.width();
    const double fy = double(job.source.height()) / job.drawn.height();
    std::vector<FoundWindow> windows;
    for (const dlib::rect_detection &d : found) {
        const dlib::drectangle r(job.source.x() + d.rect.left() * fx, job.source.y() + d.rect.top() * fy,
                                 job.source.x() + (d.rect.right() + 1) * fx - 1, job.source.y() + (d.rect.bottom() + 1) * fy - 1);
        const dlib::dpoint c = dlib::center(r);
        if (c.x() < job.own.left() || c.x() >= job.own.right() || c.y() < job.own.top() || c.y() >= job.own.bottom())
            continue;
        windows.push_back({r, d.detection_confidence});
    }
    return windows;
}

} // namespace

std::vector<Tile> tilesOf(QSize levelSize, int side, int margin)
{
    std::vector<Tile> tiles;
    if (levelSize.isEmpty() || side <= 0)
        return tiles;
    const QRect level(QPoint(0, 0), levelSize);
    for (int y = 0; y < levelSize.height(); y += side)
        for (int x = 0; x < levelSize.width(); x += side) {
            const QRect own = QRect(x, y, side, side).intersected(level);
            tiles.push_back({own, own.adjusted(-margin, -margin, margin, margin).intersected(level)});
        }
    return tiles;
}

unsigned scanThreads(unsigned hardwareThreads)
{
    return std::clamp(hardwareThreads, 1u, kMostScanThreads);
}

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

dlib::frontal_face_detector topLevelsOf(const dlib::frontal_face_detector &detector, unsigned levels)
{
    dlib::frontal_face_detector::image_scanner_type scanner;
    scanner.copy_configuration(detector.get_scanner());
    scanner.set_max_pyramid_levels(levels);
    std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
    for (unsigned i = 0; i < detector.num_detectors(); ++i)
        weights.push_back(detector.get_w(i));
    return dlib::frontal_face_detector(scanner, detector.get_overlap_tester(), weights);
}

std::vector<FoundWindow> scanInTiles(const QImage &image, const dlib::frontal_face_detector &detector, double threshold,
                                     unsigned threads)
{
    threads = std::max(1u, threads);
    const double w = image.width(), h = image.height();
    const QRect all = image.rect();
    // The levels that are tiled: until a level holds no more than one thread's share of the
    // whole scan, so that the rest, scanned whole on one thread, does not hold up the others.
    std::vector<Job> jobs;
    double scale = 1.0;
    for (int level = 0;; ++level, scale *= kLevelStep) {
        const QSize size(int(std::lround(w * scale)), int(std::lround(h * scale)));
        if (size.width() < kSmallestLevelSide || size.height() < kSmallestLevelSide)
            break;
        if (level > 0 && double(size.width()) * size.height() * threads <= w * h) {
            const double rest = double(size.width()) * size.height() / (1 - kLevelStep * kLevelStep);
            jobs.push_back({all, size, QRectF(0, 0, w, h), true, rest});
            break;
        }
        for (const Tile &t : tilesOf(size, kTileSide, kTileMargin)) {
            // The tile's part of the image, in whole pixels, and the part it answers for.
            const int x0 = int(std::floor(t.scanned.left() / scale));
            const int y0 = int(std::floor(t.scanned.top() / scale));
            const int x1 = std::min(image.width(), int(std::ceil((t.scanned.right() + 1) / scale)));
            const int y1 = std::min(image.height(), int(std::ceil((t.scanned.bottom() + 1) / scale)));
            const QRect source(x0, y0, x1 - x0, y1 - y0);
            const QSize drawn = level == 0 ? source.size()
                                           : QSize(std::max(1, int(std::lround(source.width() * scale))),
                                                   std::max(1, int(std::lround(source.height() * scale))));
            const QRectF own(t.own.left() / scale, t.own.top() / scale, t.own.width() / scale, t.own.height() / scale);
            jobs.push_back({source, drawn, own, false, double(drawn.width()) * drawn.height()});
        }
    }
    // The dearest first, so that no thread is left with a large one at the end.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.cost > b.cost; });

    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::vector<std::vector<FoundWindow>> byJob(jobs.size());
    std::exception_ptr failure;
    auto work = [&] {
        try {
            dlib::frontal_face_detector oneLevel = topLevelsOf(detector, 1);
            std::optional<dlib::frontal_face_detector> whole;
            for (size_t i; (i = next++) < jobs.size();) {
                const Job &job = jobs[i];
                if (job.whole && !whole)
                    whole.emplace(detector);
                byJob[i] = scan(image, job, job.whole ? *whole : oneLevel, threshold);
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            next = jobs.size();
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < std::min<size_t>(threads, jobs.size()); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // no more threads to be had: the ones running share the jobs
        }
    }
    work();
    for (std::thread &t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
    // In the jobs' order, whichever thread scanned them.
    std::vector<FoundWindow> windows;
    for (const std::vector<FoundWindow> &found : byJob)
        windows.insert(windows.end(), found.begin(), found.end());
    return windows;
}

} // namespace velm::faces
