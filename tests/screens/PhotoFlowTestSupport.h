#pragma once
// Set-up shared by the photo road's tests: a window with a navigation stack, a fake face
// detection that the test answers by hand, photo sources that never touch a real camera, and
// drags delivered through the window as the window system delivers them.
#include "AlertView.h"
#include "BundleImage.h"
#include "AppWindow.h"
#include "ImagePickerController.h"
#include "NavigationController.h"
#include "PhotoFlowServices.h"
#include "ScreensTestSupport.h"
#include "StringTable.h"
#include "TemporaryFolder.h"

#include <QFile>
#include <QPainter>

namespace velm::test {

// A face detection that reports only when the test says so.
struct FakeDetection {
    QList<Image> photos;
    std::weak_ptr<FaceDetectorDelegate> delegate;

    PhotoFlowServices::DetectionStarter starter()
    {
        return [this](const Image &photo, std::weak_ptr<FaceDetectorDelegate> d) {
            photos.append(photo);
            delegate = std::move(d);
        };
    }
    // Faces as the detector describes them: bounds in photo pixels, eyes and mouth as fractions.
    static FaceInfo face(QRectF bounds, QPointF eyeL = {0.3, 0.4}, QPointF eyeR = {0.7, 0.4}, QPointF mouth = {0.5, 0.8})
    {
        FaceInfo f;
        f.bounds = bounds;
        f.leftEyePos = eyeL;
        f.rightEyePos = eyeR;
        f.mouthPos = mouth;
        QImage thumb(200, 200, QImage::Format_ARGB32_Premultiplied);
        thumb.fill(QColor(200, 150, 120));
        f.thumbnail = Image(thumb);
        return f;
    }
    bool findFaces(const QList<FaceInfo> &faces)
    {
        auto d = delegate.lock();
        if (!d)
            return false;
        FaceDetectionResult r;
        r.faceDetector = std::make_shared<FaceDetector>();
        r.faceDetector->setFacesInfos(faces);
        for (const FaceInfo &f : faces)
            r.faces.append(f.bounds);
        return d->faceDetectorDidFindFaces(r) && waitForWorkingPhoto();
    }
    bool findNoFace()
    {
        auto d = delegate.lock();
        return d && d->faceDetectorDidNotFindFaces() && waitForWorkingPhoto();
    }
    // After an answer the picker cuts the working photo on a thread of its own; a test that
    // sets this is answered once the cut is in.
    std::function<bool()> workingPhotoCut;
    bool waitForWorkingPhoto() const { return !workingPhotoCut || dispatcher()->pumpUntil(workingPhotoCut, 30); }
    bool fail(const QString &why)
    {
        auto d = delegate.lock();
        return d && d->faceDetectorDidFail(why);
    }
};

class PhotoFlowTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        PhotoFlowServices::shared() = PhotoFlowServices{};
        PhotoFlowServices::shared().startDetection = detection.starter();
        // The fake detection reads the photo at its own size, so that faces are given in its
        // pixels; the reduced copy has tests of its own.
        PhotoFlowServices::shared().detectionCopySide = 0;
        // No real camera: the album only, unless a test says otherwise.
        ui::ImagePickerController::setAvailability(
            [](ui::ImagePickerSource s) { return s != ui::ImagePickerSource::Camera; },
            [](ui::CameraDevice) { return false; });
    }
    void TearDown() override
    {
        for (ui::PromptView *p : ui::PromptView::visiblePrompts())
            delete p;
        nav = nullptr;
        window.reset();
        PhotoFlowServices::shared() = PhotoFlowServices{};
        ui::ImagePickerController::setAvailability({}, {});
        ScreensTest::TearDown();
    }

    // A window on the device with a plain root screen, and `screen` pushed above it.
    void show(ui::ViewController *screen, const DeviceProfile &device = DeviceProfile::phone())
    {
        DeviceProfile::setCurrent(device);
        window = std::make_unique<ui::AppWindow>(device);
        nav = new ui::NavigationController(new ui::ViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        if (screen) {
            nav->pushViewController(screen, false);
            advance(0.01);
        }
    }

    // Waits for a picked file's detection copy (decoded on a worker thread) to reach the
    // detection, or for the alert that refuses it.
    bool waitForDetection(qsizetype count = 1)
    {
        return dispatcher()->pumpUntil([&] { return detection.photos.size() >= count || alert(); }, 30);
    }

    // The newest alert on screen, or null.
    static ui::AlertView *alert()
    {
        const auto prompts = ui::PromptView::visiblePrompts();
        return prompts.isEmpty() ? nullptr : qobject_cast<ui::AlertView *>(prompts.last());
    }

    // A photo file in a fresh folder (the album's).
    QString writePhoto(const QImage &image, const QString &name = QStringLiteral("portrait.png"))
    {
        if (albumDir.isEmpty())
            albumDir = tempDir();
        const QString path = albumDir + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    FakeDetection detection;
    std::unique_ptr<ui::AppWindow> window;
    ui::NavigationController *nav = nullptr;
    QString albumDir;
};

// A 1000 x 1500 photo: grey with a dark square where the face would be.
inline QImage portrait(QSize size = QSize(1000, 1500))
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(150, 160, 170));
    QPainter p(&img);
    p.fillRect(QRect(size.width() / 3, size.height() / 4, size.width() / 3, size.width() / 3), QColor(210, 160, 130));
    return img;
}

// Mouse steps sent through the window, as the window system sends them: Qt finds the widget
// under the press and keeps sending it the moves until the release.
inline void mouse(QWidget *topLevel, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWindow *w = topLevel->windowHandle();
    ASSERT_NE(w, nullptr);
    QMouseEvent e(type, at, topLevel->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &e);
}

inline void drag(QWidget *topLevel, QPointF from, const QList<QPointF> &path)
{
    mouse(topLevel, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (QPointF p : path)
        mouse(topLevel, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    mouse(topLevel, QEvent::MouseButtonRelease, path.isEmpty() ? from : path.last(), Qt::LeftButton, Qt::NoButton);
}

} // namespace velm::test
