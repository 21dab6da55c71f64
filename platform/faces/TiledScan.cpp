#include "TiledScan.h"

#include "ColourImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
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

// What the pixels of a piece are read as: 32-bit pixels in place where they lie so, else a
// copy in dlib's three-byte colour.
std::vector<dlib::rect_detection> detectIn(QImage &piece, dlib::frontal_face_detector &detector, double threshold,
                                           bool inPlace)
{
    std::vector<dlib::rect_detection> found;
    const QImage::Format f = piece.format();
    if (inPlace && kBgrxInMemory && (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied)) {
        detector(BgrxImage{piece.constBits(), piece.height(), piece.width(), long(piece.bytesPerLine())}, found, threshold);
        return found;
    }
    if (f != QImage::Format_RGB888)
        piece.convertTo(QImage::Format_RGB888);
    detector(ColourImage{piece.constBits(), piece.height(), piece.width(), long(piece.bytesPerLine())}, found, threshold);
    return found;
}

// The rows and columns of r as an image that reads image's pixels in place.
QImage viewOf(const QImage &image, const QRect &r)
{
    const qsizetype bytes = image.depth() / 8;
    return QImage(image.constBits() + qsizetype(r.y()) * image.bytesPerLine() + r.x() * bytes, r.width(), r.height(),
                  image.bytesPerLine(), image.format());
}

std::vector<FoundWindow> scan(const QImage &image, const ScanJob &job, dlib::frontal_face_detector &detector, double threshold)
{
    QImage piece = viewOf(image, job.source);
    if (job.drawn != job.source.size())
        piece = piece.scaled(job.drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A tile is one level: its 32-bit pixels are read where they lie. The lower levels are
    // scanned whole by dlib, whose pyramid is drawn in its own colour pixels.
    const std::vector<dlib::rect_detection> found = detectIn(piece, detector, threshold, !job.whole);
    const double fx = double(job.source.width()) / job.drawn.width();
    const double fy = double(job.source.height()) / job.drawn.height();
    std::vector<FoundWindow> windows;
    for (const dlib::rect_detection &d : found) {
        const dlib::drectangle r(job.source.x() + d.rect.left() * fx, job.source.y() + d.rect.top() * fy,
                                 job.source.x() + (d.rect.right() + 1) * fx - 1, job.source.y() + (d.rect.bottom() + 1) * fy - 1);
        // A tile drawn at a lower level lies up to a pixel of that level off the level's grid,
        // each its own way: a window on the line between two tiles is taken by both, within a
        // pixel of the level, rather than by neither; the same-face rule keeps it once.
        const dlib::dpoint c = dlib::center(r);
        const double sx = job.level > 0 ? fx : 0, sy = job.level > 0 ? fy : 0;
        if (c.x() < job.own.left() - sx || c.x() >= job.own.right() + sx || c.y() < job.own.top() - sy ||
            c.y() >= job.own.bottom() + sy)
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

std::vector<ScanJob> scanJobs(QSize imageSize)
{
    std::vector<ScanJob> jobs;
    const double w = imageSize.width(), h = imageSize.height();
    const QRect all(QPoint(0, 0), imageSize);
    double scale = 1.0;
    for (int level = 0;; ++level, scale *= kLevelStep) {
        const QSize size(int(std::lround(w * scale)), int(std::lround(h * scale)));
        if (size.width() < kSmallestLevelSide || size.height() < kSmallestLevelSide)
            break;
        // The lower levels are scanned whole, as dlib scans them (kWholeArea).
        if (level > 0 && qint64(size.width()) * size.height() <= kWholeArea) {
            const double rest = double(size.width()) * size.height() / (1 - kLevelStep * kLevelStep);
            jobs.push_back({all, size, QRectF(0, 0, w, h), level, true, rest});
            break;
        }
        for (const Tile &t : tilesOf(size, kTileSide, kTileMargin)) {
            // The tile's part of the image, in whole pixels, and the part it answers for.
            const int x0 = int(std::floor(t.scanned.left() / scale));
            const int y0 = int(std::floor(t.scanned.top() / scale));
            const int x1 = std::min(imageSize.width(), int(std::ceil((t.scanned.right() + 1) / scale)));
            const int y1 = std::min(imageSize.height(), int(std::ceil((t.scanned.bottom() + 1) / scale)));
            const QRect source(x0, y0, x1 - x0, y1 - y0);
            const QSize drawn = level == 0 ? source.size()
                                           : QSize(std::max(1, int(std::lround(source.width() * scale))),
                                                   std::max(1, int(std::lround(source.height() * scale))));
            // The last tile of a row or column answers up to the image's edge: the level's own
            // edge, rounded to whole pixels, may lie short of it.
            const double right = t.own.right() + 1 >= size.width() ? w : (t.own.right() + 1) / scale;
            const double bottom = t.own.bottom() + 1 >= size.height() ? h : (t.own.bottom() + 1) / scale;
            const QRectF own(QPointF(t.own.left() / scale, t.own.top() / scale), QPointF(right, bottom));
            jobs.push_back({source, drawn, own, level, false, double(drawn.width()) * drawn.height()});
        }
    }
    // The dearest first, so that no thread is left with a large one at the end.
    std::stable_sort(jobs.begin(), jobs.end(), [](const ScanJob &a, const ScanJob &b) { return a.cost > b.cost; });
    return jobs;
}

void runOnThreads(size_t count, unsigned threads, const std::function<void(size_t)> &job)
{
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            for (size_t i; (i = next++) < count;)
                job(i);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < std::min<size_t>(std::max(1u, threads), count); ++i) {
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
}

std::vector<FoundWindow> scanInTiles(const QImage &image, const dlib::frontal_face_detector &detector, double threshold,
                                     unsigned threads)
{
    const std::vector<ScanJob> jobs = scanJobs(image.size());
    std::vector<std::vector<FoundWindow>> byJob(jobs.size());
    // Each thread's own copies of the detector, made as it meets a job that needs one.
    std::mutex mutex;
    std::map<std::thread::id, std::pair<std::optional<dlib::frontal_face_detector>, std::optional<dlib::frontal_face_detector>>>
        detectors;
    runOnThreads(jobs.size(), threads, [&](size_t i) {
        const ScanJob &job = jobs[i];
        std::optional<dlib::frontal_face_detector> *mine;
        {
            std::lock_guard lock(mutex);
            auto &pair = detectors[std::this_thread::get_id()];
            mine = job.whole ? &pair.second : &pair.first;
        }
        if (!*mine)
            mine->emplace(job.whole ? detector : topLevelsOf(detector, 1));
        byJob[i] = scan(image, job, **mine, threshold);
    });
    // In the jobs' order, whichever thread scanned them.
    std::vector<FoundWindow> windows;
    for (const std::vector<FoundWindow> &found : byJob)
        windows.insert(windows.end(), found.begin(), found.end());
    return windows;
}

} // namespace velm::faces
