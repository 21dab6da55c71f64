// The photo picker's road from a picked photo to the next screen, timed by the fake clock: the
// detection overlay's minimum time, the one-face, several-faces and no-face paths, and the
// ways a detection or a photo can fail.
#include "ChoosePicViewController.h"
#include "EarlyScheduler.h"
#include "FaceDetectionView.h"
#include "KeyCommands.h"
#include "LargePhotos.h"
#include "PhotoAlbumView.h"
#include "PhotoFlowTestSupport.h"
#include "Popover.h"
#include "SourcePhoto.h"
#include "VelmFaceChooserViewController.h"
#include "VelmImagePicker.h"
#include "VelmMarksViewController.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QAbstractAnimation>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>

using namespace velm;
using namespace velm::test;

namespace {

class PhotoPickerTest : public PhotoFlowTest {
protected:
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        PhotoFlowServices::shared().makeMarksScreen = [this] {
            ++marksScreens;
            // The markers screen turns the eye and mouth fractions into pixels as its view
            // loads: keep what the picker handed over.
            atMarks = ChoicesManager::sharedManager().snapshot();
            auto *m = new VelmMarksViewController;
            m->setMarkersType(MarkerGroups::productNames());
            return m;
        };
        PhotoFlowServices::shared().makeFaceChooserScreen = [this] {
            ++choosers;
            return new VelmFaceChooserViewController;
        };
        detection.workingPhotoCut = [this] {
            return !source || !source->imagePicker() || !source->imagePicker()->isCuttingWorkingPhoto();
        };
    }

    // The photo-source screen on a phone, with its album open on a folder holding one photo.
    ui::ImagePickerController *openAlbum(const DeviceProfile &device = DeviceProfile::phone())
    {
        source = new ChoosePicViewController;
        show(source, device);
        const QString path = writePhoto(portrait());
        source->choosePicture(source->libraryButton());
        advance(1);
        auto *picker = qobject_cast<ui::ImagePickerController *>(
            device.isTablet() ? source->imagePicker()->popover()->contentViewController()
                              : source->presentedViewController());
        EXPECT_NE(picker, nullptr);
        if (picker)
            picker->setAlbumFolder(QFileInfo(path).absolutePath());
        return picker;
    }

    // Picks the album's photo as a touch on its thumbnail does.
    void pickPhoto(ui::ImagePickerController *picker)
    {
        ASSERT_NE(picker->albumView(), nullptr);
        ASSERT_EQ(picker->albumView()->photoPaths().size(), 1);
        picker->albumView()->pick(0);
        ASSERT_TRUE(waitForDetection());
    }

    // Opens the album of the source screen on show and picks the file at `path` there; returns
    // once it has been read and handed to the detector without an alert.
    void pickFileFromAlbum(const QString &path)
    {
        source->choosePicture(source->libraryButton());
        advance(1);
        auto *picker = qobject_cast<ui::ImagePickerController *>(source->presentedViewController());
        ASSERT_NE(picker, nullptr);
        picker->pickFile(path);
        ASSERT_TRUE(waitForDetection());
        ASSERT_EQ(alert(), nullptr);
    }

    ui::ViewController *top() const { return nav->topViewController(); }

    ChoosePicViewController *source = nullptr;
    int marksScreens = 0;
    int choosers = 0;
    PhotoState atMarks;  // the photo state when the last markers screen was made
};

TEST_F(PhotoPickerTest, OneFaceFoundAfterOnePointTwoSecondsShowsTheMarkersAtThree)
{
    ui::ImagePickerController *picker = openAlbum();
    const double start = clock->now();
    pickPhoto(picker);
    ASSERT_EQ(detection.photos.size(), 1);
    EXPECT_EQ(detection.photos.first().uprightSize(), QSize(1000, 1500));
    // The overlay covers the picker while the faces are looked for.
    ASSERT_NE(source->imagePicker()->detectionView(), nullptr);
    EXPECT_EQ(source->imagePicker()->detectionView()->parentWidget(), picker->view());
    EXPECT_EQ(source->imagePicker()->currentImageSize(), QSizeF(1000, 1500));

    advance(1.2);
    ASSERT_TRUE(detection.findFaces({FakeDetection::face(QRectF(300, 400, 200, 200))}));
    // The working photo is cut behind the overlay, but the photo state takes it only with the
    // markers screen, 3 s after the pick.
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    advance(3.0 - 1.2 - 0.01);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_TRUE(cm.originalImage().isNull());
    advance(0.02);
    EXPECT_EQ(marksScreens, 1);
    EXPECT_FALSE(cm.noFaceDetected());
    EXPECT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
    EXPECT_NEAR(cm.faceRect().width(), 448, 1e-3);
    EXPECT_EQ(atMarks.eyeLPos, QPointF(0.3, 0.4));
    EXPECT_EQ(atMarks.eyeRPos, QPointF(0.7, 0.4));
    EXPECT_EQ(atMarks.mouthPos, QPointF(0.5, 0.8));
    EXPECT_TRUE(cm.originalPhotoPath().isEmpty()) << "one face: no full-resolution copy is kept";
    EXPECT_NEAR(clock->now() - start, 3.0, 0.02);
    EXPECT_NE(qobject_cast<VelmMarksViewController *>(top()), nullptr);
    advance(1);
    EXPECT_EQ(source->presentedViewController(), nullptr) << "the album is dismissed";
}

// Timers that fire early (as coarse Qt timers may) do not cut the overlay's 3 s short: the step
// that goes on reads the clock again.
TEST_F(PhotoPickerTest, TimersFiringEarlyDoNotShortenTheOverlay)
{
    struct Case {
        const char *name;
        QList<FaceInfo> faces;
        double foundAfter;
    };
    const QList<Case> cases = {
        {"one face", {FakeDetection::face(QRectF(300, 400, 200, 200))}, 1.2},
        {"several faces",
         {FakeDetection::face(QRectF(100, 300, 200, 200)), FakeDetection::face(QRectF(600, 300, 200, 200))},
         0.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scheduler = std::make_shared<EarlyScheduler>(clock, 0.05);
        Scheduler::setCurrent(scheduler);
        marksScreens = 0;
        choosers = 0;
        detection.photos.clear();
        ui::ImagePickerController *picker = openAlbum();
        const double start = clock->now();
        pickPhoto(picker);
        advance(c.foundAfter);
        ASSERT_TRUE(detection.findFaces(c.faces));
        advance(3.0 - c.foundAfter - 0.005);
        EXPECT_EQ(marksScreens + choosers, 0) << "left the overlay after " << clock->now() - start << " s";
        advance(0.01);
        EXPECT_EQ(marksScreens + choosers, 1);
        EXPECT_EQ(choosers, c.faces.size() > 1 ? 1 : 0);
        advance(1);
    }
}

TEST_F(PhotoPickerTest, OneFaceFoundAfterFourSecondsShowsTheMarkersAtOnce)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    advance(4.0);
    ASSERT_TRUE(detection.findFaces({FakeDetection::face(QRectF(300, 400, 200, 200))}));
    EXPECT_EQ(marksScreens, 1);
}

TEST_F(PhotoPickerTest, NoFaceOnAPhoneOfScaleTwo)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    advance(0.5);
    ASSERT_TRUE(detection.findNoFace());
    // The alert comes at once, without the overlay's minimum time.
    ui::AlertView *a = alert();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title(), ui::StringTable::text("no face title"));
    EXPECT_EQ(a->tag(), VelmImagePicker::kNoFaceAlertTag);
    EXPECT_EQ(source->imagePicker()->detectionView(), nullptr);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_TRUE(cm.noFaceDetected());
    EXPECT_EQ(cm.faceRect(), QRectF(106, 172, 440, 440));
    EXPECT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
    // The full-resolution copy waits in the private folder for the hand-placed markers.
    EXPECT_TRUE(TemporaryFolder::contains(cm.originalPhotoPath()));
    EXPECT_EQ(Image::load(cm.originalPhotoPath(), nullptr).uprightSize(), QSize(1000, 1500));

    // "Place markers": the markers screen, once the overlay's 3 s have passed.
    a->dismissWithClickedButtonIndex(1, false);
    advance(2.6);
    EXPECT_EQ(marksScreens, 1);
    EXPECT_NE(qobject_cast<VelmMarksViewController *>(top()), nullptr);
}

TEST_F(PhotoPickerTest, NoFaceAnotherPhotoStaysOnTheSourceScreen)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    ASSERT_TRUE(detection.findNoFace());
    ASSERT_NE(alert(), nullptr);
    alert()->dismissWithClickedButtonIndex(0, false);
    advance(5);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_EQ(top(), source);
}

// The alert's bold button is the one Enter answers: "Place markers", the action it offers.
TEST_F(PhotoPickerTest, TheNoFaceAlertDrawsBoldTheButtonThatEnterPresses)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    ASSERT_TRUE(detection.findNoFace());
    ui::AlertView *a = alert();
    ASSERT_NE(a, nullptr);
    QStringList bold;
    for (int i = 0; i < a->numberOfButtons(); ++i) {
        QPushButton *b = a->buttonAtIndex(i);
        ASSERT_NE(b, nullptr) << i;
        b->ensurePolished();
        if (b->font().bold())
            bold.append(b->text());
    }
    EXPECT_EQ(bold, QStringList{ui::StringTable::text("no face try button")}) << bold.join(QStringLiteral(", ")).toStdString();
    // With VELM_SCREENSHOT_DIR set, the alert is saved for a look.
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->snapshot().save(dir + QStringLiteral("/no-face-alert.png"));

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QGuiApplication::sendEvent(window->windowHandle(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QGuiApplication::sendEvent(window->windowHandle(), &up);
    advance(3.5);
    EXPECT_EQ(marksScreens, 1);
    EXPECT_NE(qobject_cast<VelmMarksViewController *>(top()), nullptr);
}

TEST_F(PhotoPickerTest, SeveralFacesShowTheChooserWithThePhotoKept)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    advance(1.0);
    const QList<FaceInfo> faces = {FakeDetection::face(QRectF(100, 300, 200, 200)),
                                   FakeDetection::face(QRectF(600, 300, 200, 200)),
                                   FakeDetection::face(QRectF(350, 900, 150, 150))};
    ASSERT_TRUE(detection.findFaces(faces));
    advance(1.9);
    EXPECT_EQ(choosers, 0);
    advance(0.2);
    ASSERT_EQ(choosers, 1);
    auto *chooser = qobject_cast<VelmFaceChooserViewController *>(top());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->facesInfos().size(), 3);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_TRUE(QFileInfo::exists(cm.originalPhotoPath()));
    EXPECT_EQ(QFileInfo(cm.originalPhotoPath()).fileName(), QStringLiteral("original.jpg"));
    EXPECT_TRUE(cm.originalImage().isNull()) << "the working photo waits for the choice";
}

// A fake scheduler that counts the delayed steps it runs: animation and spinner frames, waits.
class CountingScheduler : public FakeScheduler {
public:
    using FakeScheduler::FakeScheduler;
    Id after(double seconds, std::function<void()> fn) override
    {
        return FakeScheduler::after(seconds, [this, fn = std::move(fn)] {
            ++ran;
            fn();
        });
    }
    int ran = 0;
};

// Once the markers screen or the face chooser has come and settled, nothing moves on it: for a
// second of the clock the app takes no delayed step, and no Qt timer or animation of the window
// runs, until the user does something. Both ways a photo comes: picked in the album, and a
// file opened on the photo-source screen itself (the command line's --photo), where the
// detection overlay stays under the pushed screen.
TEST_F(PhotoPickerTest, TheMarkersScreenAndTheChooserAtRestTakeNoStep)
{
    const QList<FaceInfo> one = {FakeDetection::face(QRectF(300, 400, 200, 200))};
    const QList<FaceInfo> three = {FakeDetection::face(QRectF(100, 300, 200, 200)),
                                   FakeDetection::face(QRectF(600, 300, 200, 200)),
                                   FakeDetection::face(QRectF(350, 900, 150, 150))};
    for (const bool fromAlbum : {true, false}) {
        for (const QList<FaceInfo> &faces : {one, three}) {
            const std::string what = std::string(fromAlbum ? "album, " : "file, ") + (faces.size() == 1 ? "markers" : "chooser");
            auto counting = std::make_shared<CountingScheduler>(clock);
            scheduler = counting;
            Scheduler::setCurrent(scheduler);
            detection.photos.clear();
            if (fromAlbum) {
                pickPhoto(openAlbum());
            } else {
                source = new ChoosePicViewController;
                show(source);
                QString error;
                const SourcePhoto photo = SourcePhoto::read(writePhoto(portrait()), &error);
                ASSERT_FALSE(photo.isNull()) << error.toStdString();
                source->imagePicker()->startDetectionOnPhoto(photo, source);
                ASSERT_TRUE(waitForDetection()) << what;
            }
            advance(0.5);
            ASSERT_TRUE(detection.findFaces(faces)) << what;
            // The overlay's 3 s, the push, the help banner's slide, and more.
            advance(10);
            ui::ViewController *shown = top();
            ASSERT_TRUE(faces.size() == 1 ? qobject_cast<VelmMarksViewController *>(shown) != nullptr
                                          : qobject_cast<VelmFaceChooserViewController *>(shown) != nullptr)
                << what;
            ASSERT_FALSE(nav->isTransitioning()) << what;

            counting->ran = 0;
            advance(1);
            EXPECT_EQ(counting->ran, 0) << what << ": steps taken in a second at rest";
            for (const QTimer *t : window->findChildren<QTimer *>())
                EXPECT_FALSE(t->isActive()) << what << ": a timer runs (" << t->objectName().toStdString() << ")";
            for (const QAbstractAnimation *a : window->findChildren<QAbstractAnimation *>())
                EXPECT_NE(a->state(), QAbstractAnimation::Running) << what << ": an animation runs";
            for (ui::PromptView *p : ui::PromptView::visiblePrompts())
                delete p;
        }
    }
}

TEST_F(PhotoPickerTest, AFailedDetectionEndsWithAnAlert)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    ASSERT_TRUE(detection.fail(QStringLiteral("no face model")));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), ui::StringTable::text("detection failed title"));
    EXPECT_EQ(source->imagePicker()->detectionView(), nullptr);
    advance(5);
    EXPECT_EQ(marksScreens + choosers, 0);
    EXPECT_EQ(top(), source);
    EXPECT_EQ(source->presentedViewController(), nullptr);
}

TEST_F(PhotoPickerTest, ADetectionThatNeverAnswersTimesOutAndALateAnswerIsIgnored)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    advance(VelmImagePicker::kDetectionTimeout - 0.1);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_NE(source->imagePicker()->detectionView(), nullptr);
    advance(0.2);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), ui::StringTable::text("detection failed title"));
    EXPECT_EQ(source->imagePicker()->detectionView(), nullptr);
    // The detector answers after all: nothing happens.
    detection.findFaces({FakeDetection::face(QRectF(300, 400, 200, 200))});
    advance(5);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_TRUE(ChoicesManager::sharedManager().originalImage().isNull());
}

TEST_F(PhotoPickerTest, ADecompressionBombIsRefusedWithAnAlert)
{
    ui::ImagePickerController *picker = openAlbum();
    picker->pickFile(dataPath("20000x20000-bomb.png"));
    EXPECT_TRUE(detection.photos.isEmpty());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), ui::StringTable::text("photo unreadable title"));
    advance(1);
    EXPECT_EQ(source->presentedViewController(), nullptr);
    EXPECT_EQ(top(), source);
}

TEST_F(PhotoPickerTest, HostileFilesAreRefusedWithAnAlertNotShownAsAPhoto)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(portrait().save(&buffer, "JPEG"));
    }
    const QString dir = tempDir();
    auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile f(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString fifo = dir + QStringLiteral("/album-fifo.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString rows[] = {
        // libjpeg would fill the missing half with grey and only warn.
        write(QStringLiteral("half.jpg"), jpeg.left(jpeg.size() / 2)),
        write(QStringLiteral("nearly-whole.jpg"), jpeg.left(jpeg.size() - 2)),
        dataPath(QStringLiteral("mng-12000x12000-named.png")),
        fifo,
        dir,
    };
    for (const QString &path : rows) {
        SCOPED_TRACE(path.toStdString());
        ui::ImagePickerController *picker = openAlbum();
        picker->pickFile(path);
        // Refused when the file is checked, or once the worker's decode fails.
        waitForDetection();
        EXPECT_TRUE(detection.photos.isEmpty());
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), ui::StringTable::text("photo unreadable title"));
        alert()->dismissWithClickedButtonIndex(0, false);
        advance(1);
        EXPECT_EQ(marksScreens, 0);
        EXPECT_TRUE(ChoicesManager::sharedManager().originalImage().isNull());
    }
}

TEST_F(PhotoPickerTest, CancellingTheAlbumGoesBackToTheSourceScreen)
{
    ui::ImagePickerController *picker = openAlbum();
    picker->cancel();
    advance(1);
    EXPECT_EQ(source->presentedViewController(), nullptr);
    EXPECT_TRUE(detection.photos.isEmpty());
}

TEST_F(PhotoPickerTest, WithoutACameraTheSourceScreenOffersTheAlbumAlone)
{
    // The machine's own answer: no camera is attached here.
    ui::ImagePickerController::setAvailability({}, {});
    if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSource::Camera))
        GTEST_SKIP() << "this machine has a camera";
    source = new ChoosePicViewController;
    show(source);
    EXPECT_TRUE(source->cameraButton()->isHidden());
    EXPECT_TRUE(source->facebookButton()->isHidden()) << "the social network's browser is not there yet";
    EXPECT_FALSE(source->libraryButton()->isHidden());
    EXPECT_EQ(source->messageLabel()->text(), ui::StringTable::text("choose message without camera"));
    EXPECT_DOUBLE_EQ(QRectF(source->libraryButton()->geometry()).center().x(), 160);
    EXPECT_FALSE(source->imagePicker()->launchImagePickerWith(ui::ImagePickerSource::Camera));
    source->takePhoto(nullptr);
    advance(1);
    EXPECT_EQ(source->presentedViewController(), nullptr);
}

TEST_F(PhotoPickerTest, WithoutACameraTheOtherTwoSourcesStandTenPointsApart)
{
    PhotoFlowServices::shared().socialNetworkAvailable = true;
    source = new ChoosePicViewController;
    show(source);
    const QRect library = source->libraryButton()->geometry(), social = source->facebookButton()->geometry();
    EXPECT_TRUE(source->cameraButton()->isHidden());
    EXPECT_EQ(social.left() - library.right() - 1, 10);
    EXPECT_EQ(library.right() + 1 + 5, 160);
    EXPECT_EQ(library.y(), social.y());
}

TEST_F(PhotoPickerTest, TheCameraOpensOnTheLastCameraUsedWhenItIsThere)
{
    bool front = false;
    ui::ImagePickerController::setAvailability([](ui::ImagePickerSource) { return true; },
                                               [&](ui::CameraDevice d) { return d == ui::CameraDevice::Rear || front; });
    source = new ChoosePicViewController;
    show(source);
    EXPECT_FALSE(source->cameraButton()->isHidden());
    EXPECT_EQ(source->messageLabel()->text(), ui::StringTable::text("choose message with camera"));

    auto openCamera = [&] {
        source->imagePicker()->takePhoto(source->cameraButton());
        advance(1);
        return qobject_cast<ui::ImagePickerController *>(source->presentedViewController());
    };
    // A stored front camera on a device without one: the rear camera.
    Settings::setValue("lastCameraDevice", 1);
    ui::ImagePickerController *camera = openCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->sourceType(), ui::ImagePickerSource::Camera);
    EXPECT_EQ(camera->cameraDevice(), ui::CameraDevice::Rear);
    EXPECT_NE(camera->cameraOverlayView(), nullptr);
    camera->cancel();
    advance(1);

    // Nothing stored and a front camera: the front camera, remembered once a photo is taken.
    Settings::remove("lastCameraDevice");
    front = true;
    camera = openCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->cameraDevice(), ui::CameraDevice::Front);
    camera->pickCameraImage(portrait());
    EXPECT_EQ(Settings::value("lastCameraDevice").toInt(), 1);
    EXPECT_EQ(camera->cameraOverlayView(), nullptr) << "the overlay goes once the photo is taken";
    EXPECT_EQ(detection.photos.size(), 1);
    EXPECT_EQ(source->imagePicker()->photoSourceType(), ui::ImagePickerSource::Camera);
}

TEST_F(PhotoPickerTest, TabletAlbumOpensInAPopoverWithTheInstructionPicture)
{
    auto *base = new ui::ViewController;
    show(base, DeviceProfile::tablet());
    VelmImagePicker picker(base);
    auto *button = new QWidget(base->view());
    button->setGeometry(300, 900, 110, 110);
    ASSERT_TRUE(picker.launchImagePickerWith(ui::ImagePickerSource::SavedPhotosAlbum, button));
    ASSERT_NE(picker.popover(), nullptr);
    EXPECT_TRUE(picker.popover()->isPopoverVisible());
    EXPECT_EQ(picker.popover()->popoverContentSize(), QSize(320, 480));
    ASSERT_NE(picker.instructionWindow(), nullptr);
    // Centred 650 points above the button's centre.
    const QPointF centre = QRectF(picker.instructionWindow()->geometry()).center();
    EXPECT_NEAR(centre.x(), 355, 1);
    EXPECT_NEAR(centre.y(), 955 - 650, 1);
    EXPECT_EQ(base->presentedViewController(), nullptr) << "no modal screen on a tablet";

    // Cancelling removes the popover and the picture.
    auto *album = qobject_cast<ui::ImagePickerController *>(picker.popover()->contentViewController());
    ASSERT_NE(album, nullptr);
    album->cancel();
    advance(1);
    EXPECT_EQ(picker.popover(), nullptr);
    EXPECT_EQ(picker.instructionWindow(), nullptr);
}

TEST_F(PhotoPickerTest, TabletPickHostsTheOverlayOnTheBaseScreen)
{
    auto *base = new ui::ViewController;
    show(base, DeviceProfile::tablet());
    VelmImagePicker picker(base);
    ASSERT_TRUE(picker.launchImagePickerWith(ui::ImagePickerSource::SavedPhotosAlbum, nullptr));
    auto *album = qobject_cast<ui::ImagePickerController *>(picker.popover()->contentViewController());
    ASSERT_NE(album, nullptr);
    album->pickFile(writePhoto(portrait()));
    ASSERT_TRUE(waitForDetection());
    EXPECT_EQ(picker.popover(), nullptr);
    EXPECT_EQ(picker.instructionWindow(), nullptr);
    ASSERT_NE(picker.detectionView(), nullptr);
    EXPECT_EQ(picker.detectionView()->parentWidget(), base->view());
    EXPECT_EQ(picker.detectionView()->geometry(), QRect(0, 0, 768, 1024));
    // No face on a tablet: the default face square whatever the scale.
    detection.workingPhotoCut = [&] { return !picker.isCuttingWorkingPhoto(); };
    ASSERT_TRUE(detection.findNoFace());
    EXPECT_EQ(ChoicesManager::sharedManager().faceRect(), QRectF(84, 100, 600, 600));
    EXPECT_EQ(ChoicesManager::sharedManager().originalImage().bitmapSize(), QSize(768, 1024));
}

TEST_F(PhotoPickerTest, TheRealDetectorFindsTheTestPortrait)
{
    // dlib on its own thread, reporting through the main-thread queue.
    PhotoFlowServices::shared().startDetection = {};
    ui::ImagePickerController *picker = openAlbum();
    picker->pickFile(dataPath("astronaut.png"));
    // The overlay's minimum time is over before the detection answers: the markers screen
    // comes as soon as the working photo is cut.
    advance(3.1);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    ASSERT_TRUE(dispatcher()->pumpUntil([&] { return marksScreens > 0 || alert(); }, 60));
    ASSERT_EQ(alert(), nullptr) << alert()->title().toStdString();
    EXPECT_FALSE(cm.noFaceDetected());
    EXPECT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
    EXPECT_NEAR(cm.faceRect().width(), 448, 1e-3);
    // The eyes as fractions of the face, left of the photo first.
    EXPECT_GT(atMarks.eyeLPos.x(), 0.1);
    EXPECT_LT(atMarks.eyeLPos.x(), atMarks.eyeRPos.x());
    EXPECT_LT(atMarks.eyeRPos.x(), 0.9);
    EXPECT_EQ(marksScreens, 1);
}

TEST_F(PhotoPickerTest, ANewPhotoDeletesThePreviousFullResolutionCopy)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    ASSERT_TRUE(detection.findNoFace());
    const QString copy = ChoicesManager::sharedManager().originalPhotoPath();
    ASSERT_TRUE(QFileInfo::exists(copy));
    alert()->dismissWithClickedButtonIndex(0, false);
    advance(1);
    source->choosePicture(source->libraryButton());
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(PhotoPickerTest, TheOverlayIsUpBeforeThePhotoIsDecodedAndEscapeReturnsToTheAlbum)
{
    ui::ImagePickerController *picker = openAlbum();
    picker->albumView()->pick(0);
    // At once, before the worker has decoded anything.
    ASSERT_NE(source->imagePicker()->detectionView(), nullptr);
    EXPECT_TRUE(detection.photos.isEmpty());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(ui::KeyCommands::handleKey(picker->view()->window(), &escape));
    EXPECT_EQ(source->imagePicker()->detectionView(), nullptr);
    EXPECT_TRUE(picker->albumView()->isEnabled()) << "the album takes touches again";
    // The decode finishes behind the user's back and is dropped.
    dispatcher()->pumpUntil([] { return false; }, 0.5);
    EXPECT_TRUE(detection.photos.isEmpty());
    advance(5);
    EXPECT_EQ(marksScreens + choosers, 0);
    EXPECT_EQ(source->presentedViewController(), picker) << "back in the album";
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(PhotoPickerTest, CancellingARunningDetectionIgnoresItsAnswer)
{
    ui::ImagePickerController *picker = openAlbum();
    pickPhoto(picker);
    ASSERT_NE(source->imagePicker()->detectionView(), nullptr);
    source->imagePicker()->detectionView()->cancelButton()->click();
    EXPECT_EQ(source->imagePicker()->detectionView(), nullptr);
    // The detector answers after the cancel: no working photo, no markers screen.
    detection.findFaces({FakeDetection::face(QRectF(300, 400, 200, 200))});
    advance(5);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_TRUE(ChoicesManager::sharedManager().originalImage().isNull());
    EXPECT_EQ(source->presentedViewController(), picker);
    // A new pick from the album runs as usual.
    picker->albumView()->pick(0);
    ASSERT_TRUE(waitForDetection(2));
    ASSERT_TRUE(detection.findFaces({FakeDetection::face(QRectF(300, 400, 200, 200))}));
    advance(3.1);
    EXPECT_EQ(marksScreens, 1);
}

TEST_F(PhotoPickerTest, CancellingWhileTheWorkingPhotoIsCutDropsIt)
{
    // The detection has answered (a face, then, on a second pick, no face); the working photo
    // is still being cut behind the overlay when the user cancels: no working photo, no
    // markers screen, no alert, nothing in the photo state, the album stays.
    ui::ImagePickerController *picker = openAlbum();
    const PhotoState before = ChoicesManager::sharedManager().snapshot();
    detection.workingPhotoCut = {};
    for (const bool faceFound : {true, false}) {
        SCOPED_TRACE(faceFound ? "a face" : "no face");
        picker->albumView()->pick(0);
        ASSERT_TRUE(waitForDetection(faceFound ? 1 : 2));
        if (faceFound)
            ASSERT_TRUE(detection.findFaces({FakeDetection::face(QRectF(300, 400, 200, 200))}));
        else
            ASSERT_TRUE(detection.findNoFace());
        ASSERT_TRUE(source->imagePicker()->isCuttingWorkingPhoto());
        ASSERT_NE(source->imagePicker()->detectionView(), nullptr) << "the overlay stays up during the cut";
        source->imagePicker()->detectionView()->cancelButton()->click();
        EXPECT_FALSE(source->imagePicker()->isCuttingWorkingPhoto());
        // Whatever the cut's thread posts is dropped.
        dispatcher()->pumpUntil([] { return false; }, 0.5);
        advance(5);
        EXPECT_EQ(marksScreens, 0);
        EXPECT_EQ(alert(), nullptr);
        const ChoicesManager &cm = ChoicesManager::sharedManager();
        EXPECT_TRUE(cm.originalImage().isNull());
        EXPECT_EQ(cm.faceRect(), before.faceRect);
        EXPECT_EQ(cm.noFaceDetected(), before.noFaceDetected);
        EXPECT_EQ(cm.originalPhotoPath().toStdString(), before.originalPhotoPath.toStdString());
        ASSERT_EQ(source->presentedViewController(), picker);
    }
}

// A cancel after the detection has answered, while the overlay waits out its minimum time:
// the detection answers 0.05 s after the pick, the user cancels 0.2, 1.5 or 2.9 s later (the
// next screen is due 3 s after the pick), by the overlay's button or by Escape.
struct CancelCase {
    int faces;     // 1: the markers screen is on its way; 3: the face chooser
    double after;  // seconds between the detection's answer and the cancel
    bool escape;   // Escape rather than the cancel button
};

void PrintTo(const CancelCase &c, std::ostream *os)
{
    *os << c.faces << (c.faces == 1 ? " face, " : " faces, ") << (c.escape ? "Escape " : "cancel ") << c.after
        << " s after the answer";
}

class PhotoPickerCancelTest : public PhotoPickerTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    static QList<FaceInfo> faces(int count)
    {
        if (count == 1)
            return {FakeDetection::face(QRectF(300, 400, 200, 200))};
        return {FakeDetection::face(QRectF(100, 300, 200, 200)), FakeDetection::face(QRectF(600, 300, 200, 200)),
                FakeDetection::face(QRectF(350, 900, 150, 150))};
    }
};

TEST_P(PhotoPickerCancelTest, ACancelDuringTheMinimumOverlayTimeStaysInTheAlbum)
{
    const CancelCase c = GetParam();
    ui::ImagePickerController *picker = openAlbum();
    const PhotoState before = ChoicesManager::sharedManager().snapshot();
    pickPhoto(picker);
    const double start = clock->now();
    advance(0.05);
    ASSERT_TRUE(detection.findFaces(faces(c.faces)));
    advance(c.after);
    ASSERT_LT(clock->now() - start, VelmImagePicker::kMinimumOverlayTime);
    ASSERT_EQ(marksScreens + choosers, 0);
    FaceDetectionView *overlay = source->imagePicker()->detectionView();
    ASSERT_NE(overlay, nullptr) << "the overlay is up until the next screen comes";
    if (c.escape) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        ASSERT_TRUE(ui::KeyCommands::handleKey(picker->view()->window(), &escape));
    } else {
        overlay->cancelButton()->click();
    }
    EXPECT_EQ(source->imagePicker()->detectionView(), nullptr);
    EXPECT_TRUE(picker->albumView()->isEnabled()) << "the album takes touches again";

    // Well past the moment the next screen was due: nothing comes, nothing was written.
    advance(5);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_EQ(choosers, 0);
    EXPECT_EQ(top(), source);
    EXPECT_EQ(alert(), nullptr);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    EXPECT_TRUE(cm.originalImage().isNull());
    EXPECT_EQ(cm.faceRect(), before.faceRect);
    EXPECT_EQ(cm.eyeLPos(), before.eyeLPos);
    EXPECT_EQ(cm.eyeRPos(), before.eyeRPos);
    EXPECT_EQ(cm.mouthPos(), before.mouthPos);
    EXPECT_EQ(cm.noFaceDetected(), before.noFaceDetected);
    EXPECT_EQ(cm.originalPhotoPath().toStdString(), before.originalPhotoPath.toStdString());
    ASSERT_EQ(source->presentedViewController(), picker) << "still in the album";

    // The same photo picked again goes through as usual, 3 s after this pick.
    picker->albumView()->pick(0);
    ASSERT_TRUE(waitForDetection(2));
    advance(0.05);
    ASSERT_TRUE(detection.findFaces(faces(c.faces)));
    advance(2.9);
    EXPECT_EQ(marksScreens + choosers, 0);
    advance(0.1);
    if (c.faces == 1) {
        EXPECT_EQ(marksScreens, 1);
        EXPECT_NE(qobject_cast<VelmMarksViewController *>(top()), nullptr);
        EXPECT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
        EXPECT_EQ(atMarks.eyeLPos, QPointF(0.3, 0.4));
    } else {
        EXPECT_EQ(choosers, 1);
        auto *chooser = qobject_cast<VelmFaceChooserViewController *>(top());
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->facesInfos().size(), 3);
        EXPECT_TRUE(QFileInfo::exists(cm.originalPhotoPath()));
    }
    EXPECT_EQ(marksScreens + choosers, 1);
}

INSTANTIATE_TEST_SUITE_P(OneAndSeveralFaces, PhotoPickerCancelTest,
                         ::testing::Values(CancelCase{1, 0.2, false}, CancelCase{1, 1.5, false}, CancelCase{1, 2.9, false},
                                           CancelCase{1, 1.5, true}, CancelCase{3, 0.2, false}, CancelCase{3, 1.5, false},
                                           CancelCase{3, 2.9, false}, CancelCase{3, 2.9, true}),
                         [](const ::testing::TestParamInfo<CancelCase> &info) {
                             const CancelCase &c = info.param;
                             return QStringLiteral("%1Faces%2%3Ms")
                                 .arg(c.faces)
                                 .arg(c.escape ? QStringLiteral("EscapeAt") : QStringLiteral("CancelAt"))
                                 .arg(int(c.after * 1000))
                                 .toStdString();
                         });

TEST_F(PhotoPickerTest, AFileIsDetectedOnAReducedCopyAndCutFromTheFullPhoto)
{
    PhotoFlowServices::shared().detectionCopySide = 320;
    source = new ChoosePicViewController;
    show(source);
    const QString path = writePhoto(portrait(QSize(1000, 1500)), QStringLiteral("portrait.jpg"));
    ASSERT_NO_FATAL_FAILURE(pickFileFromAlbum(path));
    // JPEG decodes at a quarter: the longer side 375, the nearest scale above 320.
    const QSize copy = detection.photos.first().uprightSize();
    EXPECT_EQ(copy, QSize(250, 375));
    EXPECT_EQ(source->imagePicker()->currentImageSize(), QSizeF(1000, 1500));
    // Faces come back in the copy's pixels: (300, 400, 200, 200) of the photo.
    ASSERT_TRUE(detection.findFaces({FakeDetection::face(QRectF(75, 100, 50, 50))}));
    advance(3.1);
    ASSERT_EQ(marksScreens, 1);
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    ASSERT_EQ(cm.originalImage().bitmapSize(), QSize(640, 960));
    EXPECT_NEAR(cm.faceRect().width(), 448, 1e-3);
    // The same working photo as one cut from the whole decoded photo.
    QString error;
    const Image whole = Image::load(path, &error);
    ASSERT_FALSE(whole.isNull()) << error.toStdString();
    const FaceDetector::WorkingPhoto expected = FaceDetector::cropAroundFace(whole, QRectF(300, 400, 200, 200), DeviceProfile::phone());
    EXPECT_EQ(cm.faceRect(), expected.faceRect);
    EXPECT_LT(meanAbsDifference(cm.originalImage().bitmap(), expected.image.bitmap()), 1.5);
}

TEST_F(PhotoPickerTest, APhotoWrittenOverBeforeItsWorkingPhotoIsCutEndsWithAnAlert)
{
    // A photo too large to be kept in memory is read again from its file for the crop: written
    // over in place since the pick, it is refused, never cut from other pixels.
    source = new ChoosePicViewController;
    show(source);
    albumDir = tempDir();
    const QString path = albumDir + QStringLiteral("/large.tif");
    ASSERT_TRUE(writeTiff16(path, QSize(2200, 1600)));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    }
    ASSERT_NO_FATAL_FAILURE(pickFileFromAlbum(path));
    EXPECT_EQ(detection.photos.first().uprightSize(), QSize(2200, 1600));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() / 2));
        f.write(QByteArray(4096, '\x55'));
    }
    ASSERT_TRUE(detection.findFaces({FakeDetection::face(QRectF(900, 500, 400, 400))}));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), ui::StringTable::text("detection failed title"));
    advance(5);
    EXPECT_EQ(marksScreens, 0);
    EXPECT_EQ(top(), source);
    EXPECT_TRUE(ChoicesManager::sharedManager().originalImage().isNull());
}

} // namespace
