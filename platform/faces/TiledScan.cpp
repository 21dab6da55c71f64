#include "TiledScan.h"

#include "ColourImage.h"

#include <dlib/simd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <tuple>

namespace velm::faces {

namespace {

using Rgb = dlib::rgb_pixel;
using Scanner = dlib::frontal_face_detector::image_scanner_type;

// One row of dlib's resize_image(in, out, interpolate_bilinear()) for colour pixels, as its
// pyramid_down<6> makes each level: its arithmetic step by step (four columns at a time in
// single precision, the last few in double), so that every pixel comes out to the bit. top and
// bottom are the rows above and below the row's place in the level above, tbFrac its place
// between them; In is any pixel with red, green and blue by name.
template <typename In>
void downRow(const In *top, const In *bottom, long inColumns, Rgb *out, long outColumns, double xScale, double tbFrac)
{
    using dlib::int32;
    using dlib::simd4f;
    using dlib::simd4i;
    double x = -4 * xScale;
    const simd4f tb = tbFrac;
    const simd4f invTb = 1 - tbFrac;
    const simd4f step = 4 * xScale;
    simd4f xs(x, x + xScale, x + 2 * xScale, x + 3 * xScale);
    long c = 0;
    for (;; c += 4) {
        xs += step;
        const simd4i left = simd4i(xs);
        const simd4f lr = xs - left;
        const simd4f invLr = 1 - lr;
        const simd4i right = left + 1;
        const simd4f tlf = invTb * invLr;
        const simd4f trf = invTb * lr;
        const simd4f blf = tb * invLr;
        const simd4f brf = tb * lr;
        int32 l[4], r[4];
        left.store(l);
        right.store(r);
        if (r[3] >= inColumns)
            break;
        auto channel = [&](unsigned char In::*from, unsigned char Rgb::*to) {
            const simd4f tl(top[l[0]].*from, top[l[1]].*from, top[l[2]].*from, top[l[3]].*from);
            const simd4f tr(top[r[0]].*from, top[r[1]].*from, top[r[2]].*from, top[r[3]].*from);
            const simd4f bl(bottom[l[0]].*from, bottom[l[1]].*from, bottom[l[2]].*from, bottom[l[3]].*from);
            const simd4f br(bottom[r[0]].*from, bottom[r[1]].*from, bottom[r[2]].*from, bottom[r[3]].*from);
            const simd4i value = simd4i(tlf * tl + trf * tr + blf * bl + brf * br);
            int32 v[4];
            value.store(v);
            for (int k = 0; k < 4; ++k)
                out[c + k].*to = static_cast<unsigned char>(v[k]);
        };
        channel(&In::red, &Rgb::red);
        channel(&In::green, &Rgb::green);
        channel(&In::blue, &Rgb::blue);
    }
    x = -xScale + c * xScale;
    for (; c < outColumns; ++c) {
        x += xScale;
        const long left = static_cast<long>(std::floor(x));
        const long right = std::min(left + 1, inColumns - 1);
        const double lr = x - left;
        auto channel = [&](unsigned char In::*from) {
            return static_cast<unsigned char>((1 - tbFrac) * ((1 - lr) * double(top[left].*from) + lr * double(top[right].*from)) +
                                              tbFrac * ((1 - lr) * double(bottom[left].*from) + lr * double(bottom[right].*from)));
        };
        out[c] = Rgb(channel(&In::red), channel(&In::green), channel(&In::blue));
    }
}

// The image's pixels as the scan reads them: three bytes, red first, or four, blue first.
struct Pixels {
    const uchar *bits;
    qsizetype bytesPerLine;
    bool bgrx;
};

// The detector's filters, each with its threshold, as dlib's detector holds them.
struct Filters {
    Scanner scanner;  // configured for one level
    std::vector<Scanner::fhog_filterbank> banks;
    std::vector<double> thresholds;
};

void takeFilters(const dlib::frontal_face_detector &detector, Filters &f)
{
    f.scanner.copy_configuration(detector.get_scanner());
    f.scanner.set_max_pyramid_levels(1);
    for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
        const auto &w = detector.get_w(i);
        f.banks.push_back(f.scanner.build_fhog_filterbank(w));
        f.thresholds.push_back(w(f.scanner.get_num_dimensions()));
    }
}

// A level as the scan makes it: its rows made so far, and those still held.
struct Level {
    PyramidLevel shape;
    int bands = 0, tilesAcross = 0;
    std::vector<Tile> tiles;            // band by band
    std::deque<std::vector<Rgb>> rows;  // rows[i] is row first + i (none for the image)
    int first = 0;
    int made = 0;       // rows made (the image: rows let in)
    double y = 0;       // dlib's running place in the level above of the last row made
    double xScale = 0, yScale = 0;
    int nextBand = 0;   // the first band not yet scanned
};

// What a thread scans a tile with, kept from one tile to the next: the scanner's features and
// the tile's copy are reused where the next tile is as large, rather than made afresh.
struct Workspace {
    Scanner scanner;
    std::vector<Rgb> copy;
};

// Workspaces, each taken by one job at a time.
class Workspaces {
public:
    explicit Workspaces(const Filters &filters) : m_filters(filters) {}
    std::unique_ptr<Workspace> take()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<Workspace> w = std::move(m_free.back());
                m_free.pop_back();
                return w;
            }
        }
        auto w = std::make_unique<Workspace>();
        w->scanner.copy_configuration(m_filters.scanner);
        return w;
    }
    void give(std::unique_ptr<Workspace> w)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(w));
    }

private:
    const Filters &m_filters;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Workspace>> m_free;
};

// A piece of a round's work: some rows of a level to make, or a tile to scan.
struct Job {
    int level;
    int row;            // making: the first row
    int count;          // making: how many rows; scanning: 0
    size_t places;      // making: index of the first row's place in the round's list
    const Tile *tile;   // scanning
    int band, column;   // scanning: which tile of the level
};

// Windows that the filters find on one tile of a level, owned by it, in pixels of the image.
template <typename View>
std::vector<FoundWindow> scanTile(Scanner &scanner, const View &view, const Filters &filters, double threshold, const Level &level,
                                  int index, const Job &job)
{
    scanner.load(view);
    const dlib::pyramid_down<6> pyramid;
    std::vector<FoundWindow> found;
    std::vector<std::pair<double, dlib::rectangle>> windows;
    const QPoint at = job.tile->scanned.topLeft();
    for (size_t i = 0; i < filters.banks.size(); ++i) {
        scanner.detect(filters.banks[i], windows, filters.thresholds[i] + threshold);
        for (const auto &[score, rect] : windows) {
            const dlib::rectangle inLevel = dlib::translate_rect(rect, at.x(), at.y());
            // The tile that holds the window's centre owns it; the tiles at the level's edges
            // own every centre beyond them.
            const dlib::point c = dlib::center(inLevel);
            const long column = std::clamp(c.x() >= 0 ? c.x() / kTileSide : -1L, 0L, long(level.tilesAcross - 1));
            const long band = std::clamp(c.y() >= 0 ? c.y() / level.shape.bandRows : -1L, 0L, long(level.bands - 1));
            if (column != job.column || band != job.band)
                continue;
            dlib::rectangle inImage = inLevel;
            inImage = pyramid.rect_up(inImage, unsigned(index));
            found.push_back({inImage, score - filters.thresholds[i], i});
        }
    }
    return found;
}

} // namespace

std::vector<PyramidLevel> pyramidLevels(QSize imageSize, const dlib::frontal_face_detector &detector)
{
    std::vector<PyramidLevel> levels;
    if (imageSize.isEmpty())
        return levels;
    // dlib's count (scan_fhog_pyramid's create_fhog_pyramid), from the image's rectangle.
    const Scanner &scanner = detector.get_scanner();
    const dlib::pyramid_down<6> pyramid;
    dlib::rectangle rect(0, 0, imageSize.width() - 1, imageSize.height() - 1);
    unsigned long count = 0;
    do {
        rect = pyramid.rect_down(rect);
        ++count;
    } while (rect.width() >= scanner.get_min_pyramid_layer_width() && rect.height() >= scanner.get_min_pyramid_layer_height() &&
             count < scanner.get_max_pyramid_levels());
    QSize size = imageSize;
    for (unsigned long i = 0; i < count; ++i) {
        levels.push_back({size, i == 0 ? kImageBandRows : kBandRows});
        // pyramid_down<6>'s size: ((N - 1) * n) / N in whole numbers.
        size = QSize(5 * size.width() / 6, 5 * size.height() / 6);
    }
    return levels;
}

std::vector<Tile> tilesOf(QSize levelSize, QSize own, int margin)
{
    std::vector<Tile> tiles;
    if (levelSize.isEmpty() || own.isEmpty())
        return tiles;
    const QRect level(QPoint(0, 0), levelSize);
    for (int y = 0; y < levelSize.height(); y += own.height())
        for (int x = 0; x < levelSize.width(); x += own.width()) {
            const QRect part = QRect(QPoint(x, y), own).intersected(level);
            tiles.push_back({part, part.adjusted(-margin, -margin, margin, margin).intersected(level)});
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

std::vector<FoundWindow> scanPyramid(const QImage &given, const dlib::frontal_face_detector &detector, double threshold,
                                     unsigned threads)
{
    const QImage::Format format = given.format();
    const bool bgrx = kBgrxInMemory && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
    const QImage image = bgrx || format == QImage::Format_RGB888 ? given : given.convertToFormat(QImage::Format_RGB888);
    const Pixels pixels{image.constBits(), image.bytesPerLine(), bgrx};
    Filters filters;
    takeFilters(detector, filters);
    Workspaces workspaces(filters);

    std::vector<Level> levels;
    for (const PyramidLevel &shape : pyramidLevels(image.size(), detector)) {
        Level level;
        level.shape = shape;
        level.tiles = tilesOf(shape.size, QSize(kTileSide, shape.bandRows), kTileMargin);
        level.tilesAcross = (shape.size.width() + kTileSide - 1) / kTileSide;
        level.bands = (shape.size.height() + shape.bandRows - 1) / shape.bandRows;
        if (!levels.empty()) {
            const QSize above = levels.back().shape.size;
            // resize_image's steps from one level to the next.
            level.xScale = (above.width() - 1) / double(std::max(shape.size.width() - 1, 1));
            level.yScale = (above.height() - 1) / double(std::max(shape.size.height() - 1, 1));
            level.y = -level.yScale;
        }
        levels.push_back(std::move(level));
    }

    std::vector<std::vector<FoundWindow>> found;
    std::vector<double> places;  // each row's place in the level above, made this round
    std::vector<Job> jobs;
    const int deepest = int(levels.size());
    auto done = [&] {
        return std::all_of(levels.begin(), levels.end(), [](const Level &l) { return l.nextBand == l.bands; });
    };
    while (!done()) {
        // The image's next rows are let in; every level then makes what it can of the rows the
        // level above had made, and scans the bands whose rows are all made.
        Level &top = levels.front();
        top.made = std::min(top.shape.size.height(), top.made + kBandRows);
        std::vector<int> made(levels.size());
        for (int l = 0; l < deepest; ++l)
            made[size_t(l)] = levels[size_t(l)].made;
        jobs.clear();
        places.clear();
        for (int l = 1; l < deepest; ++l) {
            Level &level = levels[size_t(l)];
            const int aboveRows = levels[size_t(l) - 1].shape.size.height();
            const int firstRow = level.made;
            const size_t firstPlace = places.size();
            while (level.made < level.shape.size.height()) {
                const double y = level.y + level.yScale;
                const long topRow = long(std::floor(y));
                if (std::min(topRow + 1, long(aboveRows - 1)) >= made[size_t(l) - 1])
                    break;
                level.y = y;
                places.push_back(y);
                level.rows.emplace_back(size_t(level.shape.size.width()));
                ++level.made;
            }
            constexpr int kRowsAJob = 16;
            for (int r = firstRow; r < level.made; r += kRowsAJob)
                jobs.push_back({l, r, std::min(kRowsAJob, level.made - r), firstPlace + size_t(r - firstRow), nullptr, 0, 0});
        }
        for (int l = 0; l < deepest; ++l) {
            Level &level = levels[size_t(l)];
            const int height = level.shape.size.height();
            for (; level.nextBand < level.bands; ++level.nextBand) {
                const int end = std::min(height, (level.nextBand + 1) * level.shape.bandRows + kTileMargin);
                if (end > made[size_t(l)])
                    break;
                for (int c = 0; c < level.tilesAcross; ++c)
                    jobs.push_back({l, 0, 0, 0, &level.tiles[size_t(level.nextBand * level.tilesAcross + c)], level.nextBand, c});
            }
        }
        // The dearest first, so that no thread is left with a large one at the round's end.
        auto cost = [&](const Job &j) {
            return j.count > 0 ? qint64(j.count) * levels[size_t(j.level)].shape.size.width() * 2
                               : qint64(j.tile->scanned.width()) * j.tile->scanned.height();
        };
        std::stable_sort(jobs.begin(), jobs.end(), [&](const Job &a, const Job &b) { return cost(a) > cost(b); });
        const size_t before = found.size();
        found.resize(before + jobs.size());
        runOnThreads(jobs.size(), threads, [&](size_t i) {
            const Job &job = jobs[i];
            Level &level = levels[size_t(job.level)];
            if (job.count > 0) {
                const Level &above = levels[size_t(job.level) - 1];
                const long aboveRows = above.shape.size.height(), aboveColumns = above.shape.size.width();
                for (int k = 0; k < job.count; ++k) {
                    const double y = places[job.places + size_t(k)];
                    const long t = long(std::floor(y)), b = std::min(t + 1, aboveRows - 1);
                    Rgb *out = level.rows[size_t(job.row + k - level.first)].data();
                    if (job.level == 1) {
                        const uchar *rowT = pixels.bits + t * pixels.bytesPerLine, *rowB = pixels.bits + b * pixels.bytesPerLine;
                        if (pixels.bgrx)
                            downRow(reinterpret_cast<const BgrxPixel *>(rowT), reinterpret_cast<const BgrxPixel *>(rowB), aboveColumns, out,
                                    level.shape.size.width(), level.xScale, y - t);
                        else
                            downRow(reinterpret_cast<const Rgb *>(rowT), reinterpret_cast<const Rgb *>(rowB), aboveColumns, out,
                                    level.shape.size.width(), level.xScale, y - t);
                    } else {
                        downRow(above.rows[size_t(t - above.first)].data(), above.rows[size_t(b - above.first)].data(), aboveColumns, out,
                                level.shape.size.width(), level.xScale, y - t);
                    }
                }
                return;
            }
            const QRect part = job.tile->scanned;
            std::unique_ptr<Workspace> space = workspaces.take();
            Scanner &scanner = space->scanner;
            const struct Give {
                Workspaces &to;
                std::unique_ptr<Workspace> &what;
                ~Give() { to.give(std::move(what)); }
            } give{workspaces, space};
            if (job.level == 0) {
                const uchar *at = pixels.bits + qsizetype(part.y()) * pixels.bytesPerLine + part.x() * (pixels.bgrx ? 4 : 3);
                if (pixels.bgrx)
                    found[before + i] = scanTile(scanner, BgrxImage{at, part.height(), part.width(), long(pixels.bytesPerLine)}, filters, threshold,
                                                 level, job.level, job);
                else
                    found[before + i] = scanTile(scanner, ColourImage{at, part.height(), part.width(), long(pixels.bytesPerLine)}, filters, threshold,
                                                 level, job.level, job);
                return;
            }
            // The tile's rows of the level, side by side.
            std::vector<Rgb> &copy = space->copy;
            copy.resize(size_t(part.width()) * size_t(part.height()));
            for (int r = 0; r < part.height(); ++r) {
                const std::vector<Rgb> &row = level.rows[size_t(part.y() + r - level.first)];
                std::copy_n(row.begin() + part.x(), part.width(), copy.begin() + ptrdiff_t(r) * part.width());
            }
            found[before + i] = scanTile(scanner, ColourImage{reinterpret_cast<const uchar *>(copy.data()), part.height(), part.width(),
                                                     long(part.width()) * long(sizeof(Rgb))},
                                         filters, threshold, level, job.level, job);
        });
        // What no band of a level still to be scanned and no row of the level below still to be
        // made reads is let go.
        for (int l = 1; l < deepest; ++l) {
            Level &level = levels[size_t(l)];
            long keep = long(level.nextBand) * level.shape.bandRows - kTileMargin;
            if (l + 1 < deepest) {
                const Level &below = levels[size_t(l) + 1];
                if (below.made < below.shape.size.height())
                    keep = std::min(keep, long(std::floor(below.y + below.yScale)));
            }
            while (!level.rows.empty() && level.first < keep) {
                level.rows.pop_front();
                ++level.first;
            }
        }
    }
    std::vector<FoundWindow> windows;
    for (const std::vector<FoundWindow> &f : found)
        windows.insert(windows.end(), f.begin(), f.end());
    return windows;
}

std::vector<FoundWindow> suppressOverlaps(std::vector<FoundWindow> windows, const dlib::frontal_face_detector &detector)
{
    // Best first; windows of one score in one order whatever order they were found in.
    std::sort(windows.begin(), windows.end(), [](const FoundWindow &a, const FoundWindow &b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.detector != b.detector)
            return a.detector < b.detector;
        return std::make_tuple(a.rect.top(), a.rect.left(), a.rect.bottom(), a.rect.right()) <
               std::make_tuple(b.rect.top(), b.rect.left(), b.rect.bottom(), b.rect.right());
    });
    dlib::test_box_overlap overlaps = detector.get_overlap_tester();
    std::vector<FoundWindow> kept;
    for (const FoundWindow &w : windows)
        if (std::none_of(kept.begin(), kept.end(), [&](const FoundWindow &k) { return overlaps(k.rect, w.rect); }))
            kept.push_back(w);
    return kept;
}

std::vector<FoundWindow> scanInTiles(const QImage &image, const dlib::frontal_face_detector &detector, double threshold,
                                     unsigned threads)
{
    return suppressOverlaps(scanPyramid(image, detector, threshold, threads), detector);
}

} // namespace velm::faces
