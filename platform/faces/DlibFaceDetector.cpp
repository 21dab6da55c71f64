// The dlib face detector, built as the module that PlatformFaceDetector opens on first use.
#include "FaceModule.h"

#include "ColourImage.h"
#include "FaceModel.h"
#include "FaceWindows.h"
#include "TiledScan.h"

#include "../Background.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <mutex>

namespace velm {

namespace {

// The 68-point groups of the shape predictor (dlib's render_face_detections.h). Its "right
// eye" 36-41 is the subject's right eye, which is the one nearer the photo's left edge.
struct PointRange {
    unsigned first, last;
};
constexpr PointRange kJaw{0, 16};
constexpr PointRange kEyeNearLeftEdge{36, 41};
constexpr PointRange kEyeNearRightEdge{42, 47};
constexpr PointRange kLips{48, 67};
constexpr unsigned kPointCount = 68;
// The face rectangle's side over the jaw line's width.
constexpr double kFaceWidthPerJaw = 1.25;

// dlib's detector reports every window scoring above 0. Patterns that look a little like a
// face come to just above it (the badge with wings on a suit below a portrait's face, 0.08 to
// 0.11 from one photo size to another), while on 150 faces of real and composed photos (group
// photos, a collage, aged caricatures, dimmed, blurred and turned faces) every face found
// scored 0.18 or more, and none is compared with another face's score.
constexpr double kScoreThreshold = 0.15;
// An image that must be enlarged more than this for its smallest faces is also scanned
// enlarged this much (dlib's usual upsampling, once): a small face's score swings with the
// scale it is met at, and one that came to 0.05 on the enlarged copy scored 0.5 here.
constexpr double kUpsampledOnce = 2.0;

// dlib scans every level of one image's pyramid on one thread, each level 5/6 of the one above.
// The scan is split in two of about equal cost run side by side: the first two levels of the
// image (1 + 0.69 of its area) and the rest of the pyramid (0.48 + 0.34 + ..., about 1.6),
// scanned from the image taken down the same two steps, so both halves see exactly the levels
// the whole scan would.
constexpr unsigned kLevelsOnTop = 2;
// An image larger than this a side is scanned streamed, in bands and tiles, on one thread per
// core up to kMostScanThreads (TiledScan.h), at its own size only: it is large enough for the
// smallest faces asked for.
constexpr int kTiledSide = 2048;

struct Model {
    std::shared_ptr<const FaceModel> faces;  // the detector is copied into each detector object
    QString error;                          // empty when the model is usable
};
using ModelPtr = std::shared_ptr<const Model>;

std::mutex g_mutex;

ModelPtr loadModel(const QString &path)
{
    auto model = std::make_shared<Model>();
    std::string error;
    std::unique_ptr<FaceModel> faces = FaceModel::open(QFile::encodeName(path).toStdString(), &error);
    if (!faces) {
        model->error = QString::fromLocal8Bit(error);
        if (error.rfind("face model not found", 0) == 0)
            model->error += QStringLiteral(" (the build converts it from libdlib-data's model)");
        return model;
    }
    if (faces->parts() != kPointCount) {
        model->error = QStringLiteral("face model %1 has %2 landmarks, not %3").arg(path).arg(faces->parts()).arg(kPointCount);
        return model;
    }
    model->faces = std::move(faces);
    return model;
}

// One load per path for the life of the process; the table is never destroyed.
std::map<QString, std::shared_future<ModelPtr>> &loads()
{
    static auto *table = new std::map<QString, std::shared_future<ModelPtr>>;
    return *table;
}
bool g_closing = false;  // set once the process exits: no load starts after that

std::shared_future<ModelPtr> modelFuture(const QString &path)
{
    std::lock_guard lock(g_mutex);
    auto it = loads().find(path);
    if (it != loads().end())
        return it->second;
    if (g_closing) {
        auto model = std::make_shared<Model>();
        model->error = QStringLiteral("face model %1 not loaded: the program is ending").arg(path);
        std::promise<ModelPtr> ended;
        ended.set_value(model);
        return ended.get_future().share();
    }
    auto future = std::async(std::launch::async, [path] { return loadModel(path); }).share();
    loads().emplace(path, future);
    return future;
}

void finishModelLoads()
{
    std::vector<std::shared_future<ModelPtr>> running;
    {
        std::lock_guard lock(g_mutex);
        g_closing = true;
        for (const auto &[path, future] : loads())
            running.push_back(future);
    }
    for (const auto &future : running)
        future.wait();
}

// The detection copy is in dlib's colour layout already; any other image is converted first.
QImage colourOf(const QImage &image)
{
    return image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
}

GreyImage greyViewOf(const QImage &grey)
{
    return {grey.constBits(), grey.height(), grey.width(), long(grey.bytesPerLine())};
}

ColourImage colourViewOf(const QImage &colour)
{
    return {colour.constBits(), colour.height(), colour.width(), long(colour.bytesPerLine())};
}

class DlibFaceDetector : public PlatformFaceDetector {
public:
    explicit DlibFaceDetector(ModelPtr model)
        : m_model(std::move(model)), m_detector(m_model->faces->detector()),
          m_topLevels(velm::faces::topLevelsOf(m_detector, kLevelsOnTop)), m_givenLevels(m_detector), m_doubledLevels(m_topLevels)
    {
    }

    std::optional<std::vector<PlatformFaceFeature>> featuresInImage(const QImage &image, QString *error) override
    {
        if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
            if (error)
                *error = QStringLiteral("face detection: empty image");
            return std::nullopt;
        }
        try {
            if (std::max(image.width(), image.height()) > kTiledSide) {
                // Read in place: a whole copy of a 48-megapixel photo would take 140 MB.
                const QImage &pixels = image;
                const Scale given(pixels, 1.0);
                std::vector<Window> found;
                for (const velm::faces::FoundWindow &w :
                     velm::faces::scanInTiles(pixels, m_detector, kScoreThreshold, velm::faces::scanThreads(velm::faces::usableCores())))
                    found.push_back({&given, w.rect, w.score, dlib::drectangle(w.rect)});
                const std::vector<Window> dw = distinctWindows(std::move(found));
                return described(dw, image.height(), error);
            }
            const QImage pixels = colourOf(image);
            const double needed = enlargementFor(pixels.size());
            const Scale scanned(pixels, needed), atOwnSize(pixels, 1.0);
            std::optional<Scale> doubled;
            if (needed > kUpsampledOnce)
                doubled.emplace(pixels, kUpsampledOnce);
            const std::vector<Window> kept = distinctWindows(scan(scanned, atOwnSize, doubled ? &*doubled : nullptr));
            return described(kept, image.height(), error);
        } catch (const std::exception &e) {
            if (error)
                *error = QStringLiteral("face detection failed: %1").arg(QString::fromLocal8Bit(e.what()));
            return std::nullopt;
        }
    }

private:
    // The image given, or a copy enlarged k times, in colour for the scan (the image given
    // may be in any format when it is scanned in tiles, which read it in place).
    struct Scale {
        Scale(const QImage &given, double factor) : k(factor)
        {
            pixels = k > 1 ? given.scaled(int(std::lround(given.width() * k)), int(std::lround(given.height() * k)),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           : given;
            colour = colourViewOf(pixels);
        }
        double k;
        QImage pixels;
        ColourImage colour;
    };

    // A window found by the scan, in pixels of the image it was found in and of the image given.
    struct Window {
        const Scale *scale;
        dlib::rectangle rect;
        double score;
        dlib::drectangle given;
    };

    // How many times an image must be enlarged for its smallest face asked for to fill the
    // detector's window (1: not at all).
    static double enlargementFor(QSize size)
    {
        const double longer = std::max(size.width(), size.height());
        return std::max(1.0, PlatformFaceDetector::kSmallestFaceSide / (PlatformFaceDetector::kSmallestFaceShare * longer));
    }

    // Best first, each face once: a window that overlaps a better one is the same face, and
    // a small weak window where a face's earrings, collar or hair lie is a part of that head
    // (FaceWindows.h).
    std::vector<Window> distinctWindows(std::vector<Window> found) const
    {
        std::stable_sort(found.begin(), found.end(), [](const Window &a, const Window &b) { return a.score > b.score; });
        std::vector<Window> kept;
        for (const Window &w : found)
            if (std::none_of(kept.begin(), kept.end(), [&](const Window &k) { return velm::faces::sameFace(k.given, w.given); }))
                kept.push_back(w);
        // The outline of a face's head, taken from its landmarks when a window may be a part of it.
        std::map<size_t, velm::faces::HeadOutline> outlines;
        auto outlineOf = [&](size_t i) -> const velm::faces::HeadOutline & {
            auto it = outlines.find(i);
            if (it == outlines.end()) {
                const Window &f = kept[i];
                dlib::full_object_detection shape;
                try {
                    shape = landmarks(*f.scale, f.rect);
                } catch (const FaceModelChanged &) {
                    // No landmarks for this face (describe() reports it): its window stands in.
                }
                velm::faces::HeadOutline head{INFINITY, -INFINITY, 0, 0};
                double eyes = 0;
                unsigned eyePoints = 0;
                for (unsigned p = 0; p < shape.num_parts(); ++p) {
                    const dlib::point at = shape.part(p);
                    if (at == dlib::OBJECT_PART_NOT_PRESENT)
                        continue;
                    const double x = (at.x() + 0.5) / f.scale->k, y = (at.y() + 0.5) / f.scale->k;
                    if (p <= kJaw.last) {
                        head.jawLeft = std::min(head.jawLeft, x);
                        head.jawRight = std::max(head.jawRight, x);
                        head.chin = std::max(head.chin, y);
                    } else if (p >= kEyeNearLeftEdge.first && p <= kEyeNearRightEdge.last) {
                        eyes += y;
                        ++eyePoints;
                    }
                }
                // Without landmarks, the face window stands for the head.
                if (eyePoints == 0 || !(head.jawLeft < head.jawRight))
                    head = {f.given.left(), f.given.right(), f.given.top(), f.given.bottom()};
                else
                    head.eyes = eyes / eyePoints;
                it = outlines.emplace(i, head).first;
            }
            return it->second;
        };
        std::vector<Window> faces;
        for (const Window &w : kept) {
            bool part = false;
            for (size_t i = 0; i < kept.size() && !part; ++i)
                part = velm::faces::mayBePartOfHead(w.given, w.score, kept[i].given) &&
                       velm::faces::partOfHead(w.given, w.score, kept[i].given, outlineOf(i));
            if (!part)
                faces.push_back(w);
        }
        return faces;
    }

    // Every window scoring above the threshold, side by side: the scanned image's pyramid (its
    // first two levels and the rest), and when it is an enlarged copy, the image given's
    // whole pyramid and the first two levels of the doubled image when there is one.
    std::vector<Window> scan(const Scale &scanned, const Scale &given, const Scale *doubled)
    {
        using Found = std::vector<dlib::rect_detection>;
        auto levels = [](dlib::frontal_face_detector &detector, const Scale *scale) {
            return startInBackground([&detector, scale] {
                Found found;
                if (scale)
                    detector(scale->colour, found, kScoreThreshold);
                return found;
            });
        };
        auto top = levels(m_topLevels, &scanned);
        auto own = levels(m_givenLevels, scanned.k > 1 ? &given : nullptr);
        auto twice = levels(m_doubledLevels, doubled);
        std::vector<dlib::rect_detection> rest;
        {
            dlib::pyramid_down<6> down;
            dlib::array2d<dlib::rgb_pixel> lower, lowest;
            down(scanned.colour, lower);
            down(lower, lowest);
            m_detector(lowest, rest, kScoreThreshold);
            for (dlib::rect_detection &d : rest)
                d.rect = down.rect_up(d.rect, kLevelsOnTop);
        }
        std::vector<Window> found;
        auto add = [&](const std::vector<dlib::rect_detection> &windows, const Scale &scale) {
            for (const dlib::rect_detection &d : windows) {
                const dlib::drectangle r(d.rect);
                found.push_back({&scale, d.rect, d.detection_confidence,
                                 dlib::drectangle(r.left() / scale.k, r.top() / scale.k, r.right() / scale.k, r.bottom() / scale.k)});
            }
        };
        add(rest, scanned);
        add(top.get(), scanned);
        add(own.get(), given);
        const Found atTwice = twice.get();
        if (doubled)
            add(atTwice, *doubled);
        return found;
    }

    // The 68 landmarks of the face in window r, in pixels of the image it was found in.
    // The landmarks are taken in grey, drawn as the detection copy was drawn in grey before
    // so that they stay where they were, on the window and a window's width around it: the
    // model reads pixels within about half a window of it.
    dlib::full_object_detection landmarks(const Scale &scale, const dlib::rectangle &r) const
    {
        const QRect around = QRect(int(r.left() - r.width()), int(r.top() - r.height()), int(3 * r.width()), int(3 * r.height()))
                                 .intersected(scale.pixels.rect());
        QImage greyPixels(around.size(), QImage::Format_Grayscale8);
        {
            QPainter painter(&greyPixels);
            painter.drawImage(QPoint(0, 0), scale.pixels, around);
        }
        dlib::full_object_detection shape =
            m_model->faces->landmarks(greyViewOf(greyPixels), dlib::translate_rect(r, -around.left(), -around.top()));
        for (unsigned i = 0; i < shape.num_parts(); ++i)
            if (shape.part(i) != dlib::OBJECT_PART_NOT_PRESENT)
                shape.part(i) += dlib::point(around.left(), around.top());
        return shape;
    }

    // Every window described, in their order, side by side: a face's landmarks take a few
    // milliseconds, and a group photo holds dozens. A face whose landmarks cannot be read, the
    // model file written over meanwhile (FaceModel::landmarks), is an error for that face: it
    // is left out, the others are given, and *error says why. When every face found is lost so,
    // the detection fails with that error rather than report no face.
    std::optional<std::vector<PlatformFaceFeature>> described(const std::vector<Window> &windows, int imageHeight,
                                                              QString *error) const
    {
        std::vector<std::optional<PlatformFaceFeature>> faces(windows.size());
        std::vector<std::string> lost(windows.size());
        velm::faces::runOnThreads(windows.size(), velm::faces::scanThreads(velm::faces::usableCores()), [&](size_t i) {
            try {
                faces[i] = describe(*windows[i].scale, windows[i].rect, imageHeight);
            } catch (const FaceModelChanged &e) {
                lost[i] = e.what();
            }
        });
        std::vector<PlatformFaceFeature> given;
        QString why;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (faces[i])
                given.push_back(*faces[i]);
            else if (why.isEmpty())
                why = QString::fromLocal8Bit(lost[i]);
        }
        if (why.isEmpty())
            return given;
        const qsizetype left = qsizetype(windows.size() - given.size());
        if (given.empty()) {
            if (error)
                *error = QStringLiteral("face detection failed: %1").arg(why);
            return std::nullopt;
        }
        if (error)
            *error = QStringLiteral("face detection: %1 of %2 faces left out, their landmarks unread: %3")
                         .arg(left)
                         .arg(windows.size())
                         .arg(why);
        return given;
    }

    // One face in the platform's units, from a window of the image it was found in, scaled
    // by 1 / k into the image given. dlib counts whole pixels from the top-left, a pixel's
    // centre at its index; the platform measures from the bottom-left edge of the image.
    PlatformFaceFeature describe(const Scale &scale, const dlib::rectangle &r, int imageHeight) const
    {
        const double k = scale.k;
        const double h = imageHeight;
        PlatformFaceFeature face;
        face.bounds = QRectF(r.left() / k, h - (r.top() + double(r.height())) / k, r.width() / k, r.height() / k);

        const dlib::full_object_detection shape = landmarks(scale, r);
        auto mean = [&](PointRange range) -> std::optional<QPointF> {
            double x = 0, y = 0;
            unsigned n = 0;
            for (unsigned i = range.first; i <= range.last && i < shape.num_parts(); ++i) {
                const dlib::point p = shape.part(i);
                if (p == dlib::OBJECT_PART_NOT_PRESENT)
                    continue;
                x += p.x() + 0.5;
                y += p.y() + 0.5;
                ++n;
            }
            if (n == 0)
                return std::nullopt;
            return QPointF(x / n / k, h - y / n / k);
        };
        face.leftEyePosition = mean(kEyeNearLeftEdge);
        face.rightEyePosition = mean(kEyeNearRightEdge);
        face.mouthPosition = mean(kLips);

        // dlib's window comes in steps of a fifth from one pyramid level to the next, so its
        // width is anywhere from 0.85 to 1 face width depending on the scale, and the working
        // photo framed around it would zoom by as much. The landmarks measure the face at any
        // scale: the rectangle is the square a quarter wider than the jaw line (ear to ear),
        // which takes in the face as a face rectangle does, about dlib's window's centre.
        double left = INFINITY, right = -INFINITY;
        for (unsigned i = 0; i < shape.num_parts(); ++i) {
            const dlib::point p = shape.part(i);
            if (p == dlib::OBJECT_PART_NOT_PRESENT)
                continue;
            left = std::min(left, p.x() + 0.5);
            right = std::max(right, p.x() + 0.5);
        }
        const double side = kFaceWidthPerJaw * (right - left) / k;
        const double wk = r.width() / k;
        if (side > 0.5 * wk && side < 2.0 * wk) {
            const QPointF centre = face.bounds.center();
            face.bounds = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
        }
        return face;
    }

    ModelPtr m_model;
    dlib::frontal_face_detector m_detector;   // the whole pyramid
    dlib::frontal_face_detector m_topLevels;  // its first kLevelsOnTop levels
    dlib::frontal_face_detector m_givenLevels;    // the whole pyramid, for the image given
    dlib::frontal_face_detector m_doubledLevels;  // the first kLevelsOnTop levels, for it doubled
};

} // namespace

class DlibFaceModule : public FaceModule {
public:
    std::unique_ptr<PlatformFaceDetector> create(const QString &modelPath, QString *error) override
    {
        const ModelPtr model = modelFuture(modelPath).get();
        if (!model->error.isEmpty()) {
            if (error)
                *error = model->error;
            return nullptr;
        }
        return std::make_unique<DlibFaceDetector>(model);
    }
    void preload(const QString &modelPath) override { (void)modelFuture(modelPath); }
    void finishLoads() override { finishModelLoads(); }
};

} // namespace velm

extern "C" __attribute__((visibility("default"))) velm::FaceModule *velm_face_module()
{
    // Lives as long as the process: the module is never closed.
    static auto *module = new velm::DlibFaceModule;
    return module;
}
