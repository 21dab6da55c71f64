// The dlib face detector, built as the module that PlatformFaceDetector opens on first use.
#include "FaceModule.h"

#include <QFileInfo>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/serialize.h>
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
constexpr PointRange kEyeNearLeftEdge{36, 41};
constexpr PointRange kEyeNearRightEdge{42, 47};
constexpr PointRange kLips{48, 67};
constexpr unsigned kPointCount = 68;

// The HOG window is 80 pixels; faces smaller than that are found on a copy this many times
// larger.
constexpr int kUpsampling = 2;

struct Model {
    dlib::frontal_face_detector detector;  // copied into each detector object
    dlib::shape_predictor predictor;       // shared: its operator() is const
    QString error;                         // empty when the model is usable
};
using ModelPtr = std::shared_ptr<const Model>;

std::mutex g_mutex;

ModelPtr loadModel(const QString &path)
{
    auto model = std::make_shared<Model>();
    const QFileInfo info(path);
    if (!info.exists()) {
        model->error = QStringLiteral("face model not found: %1 (install libdlib-data)").arg(path);
        return model;
    }
    if (!info.isFile() || !info.isReadable()) {
        model->error = QStringLiteral("face model not readable: %1").arg(path);
        return model;
    }
    // The detector's weights are built into dlib; deserialising them takes a while too, so
    // they load beside the 100 MB predictor.
    auto detector = std::async(std::launch::async, [] { return dlib::get_frontal_face_detector(); });
    try {
        dlib::deserialize(path.toStdString()) >> model->predictor;
        if (model->predictor.num_parts() != kPointCount)
            model->error = QStringLiteral("face model %1 has %2 landmarks, not %3")
                               .arg(path)
                               .arg(model->predictor.num_parts())
                               .arg(kPointCount);
    } catch (const std::exception &e) {
        model->error = QStringLiteral("face model unreadable: %1 (%2)")
                           .arg(path, QString::fromLocal8Bit(e.what()).section(QLatin1Char('\n'), 0, 0).trimmed());
    }
    model->detector = detector.get();
    return model;
}

// One load per path for the life of the process; the table is never destroyed, so a load
// still running when the process ends finds it in place.
std::shared_future<ModelPtr> modelFuture(const QString &path)
{
    static auto *loads = new std::map<QString, std::shared_future<ModelPtr>>;
    std::lock_guard lock(g_mutex);
    auto it = loads->find(path);
    if (it != loads->end())
        return it->second;
    auto future = std::async(std::launch::async, [path] { return loadModel(path); }).share();
    loads->emplace(path, future);
    return future;
}

dlib::array2d<unsigned char> toGrey(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<unsigned char> out(grey.height(), grey.width());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        std::copy(row, row + grey.width(), &out[y][0]);
    }
    return out;
}

class DlibFaceDetector : public PlatformFaceDetector {
public:
    explicit DlibFaceDetector(ModelPtr model) : m_model(std::move(model)), m_detector(m_model->detector) {}

    std::optional<std::vector<PlatformFaceFeature>> featuresInImage(const QImage &image, QString *error) override
    {
        if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
            if (error)
                *error = QStringLiteral("face detection: empty image");
            return std::nullopt;
        }
        std::vector<PlatformFaceFeature> faces;
        try {
            int factor = 1;
            dlib::array2d<unsigned char> grey = toGrey(image);
            std::vector<dlib::rectangle> found = m_detector(grey);
            if (found.empty()) {
                factor = kUpsampling;
                grey = toGrey(image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
                found = m_detector(grey);
            }
            for (const dlib::rectangle &r : found)
                faces.push_back(describe(grey, r, factor, image.height()));
        } catch (const std::exception &e) {
            if (error)
                *error = QStringLiteral("face detection failed: %1").arg(QString::fromLocal8Bit(e.what()));
            return std::nullopt;
        }
        return faces;
    }

private:
    // One face in the platform's units. dlib counts whole pixels from the top-left, a pixel's
    // centre at its index; the platform measures from the bottom-left edge of the image.
    PlatformFaceFeature describe(const dlib::array2d<unsigned char> &grey, const dlib::rectangle &r, int factor,
                                 int imageHeight) const
    {
        const double f = factor;
        const double h = imageHeight;
        PlatformFaceFeature face;
        const double left = r.left() / f, top = r.top() / f;
        const double width = r.width() / f, height = r.height() / f;
        face.bounds = QRectF(left, h - top - height, width, height);

        const dlib::full_object_detection shape = m_model->predictor(grey, r);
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
            return QPointF(x / n / f, h - y / n / f);
        };
        face.leftEyePosition = mean(kEyeNearLeftEdge);
        face.rightEyePosition = mean(kEyeNearRightEdge);
        face.mouthPosition = mean(kLips);
        return face;
    }

    ModelPtr m_model;
    dlib::frontal_face_detector m_detector;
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
};

} // namespace velm

extern "C" __attribute__((visibility("default"))) velm::FaceModule *velm_face_module()
{
    // Lives as long as the process: the module is never closed.
    static auto *module = new velm::DlibFaceModule;
    return module;
}
