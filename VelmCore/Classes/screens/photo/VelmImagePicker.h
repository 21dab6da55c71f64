#pragma once
// The photo picker: how a screen (its base screen) gets a photo and turns it into a working
// photo with a face. It opens the camera or the photo album (full screen on phones, the album
// in a popover on tablets), covers the screen with the detection overlay while the faces are
// looked for, and then, no sooner than 3 seconds after the detection started, pushes the
// markers screen (one face) or the face chooser (several faces) onto the base screen's
// navigation stack. With no face it offers, by an alert, to place the markers by hand on a
// centred crop.
//
// The picked photo is kept as its file (SourcePhoto) and decoded behind the overlay, on a
// worker thread, at the size the detection reads; the working photo decodes only the part it
// shows. The overlay's cancel (or Escape) works until the next screen is pushed (while the
// photo decodes, the faces are looked for, the working photo is cut, or the overlay waits out
// its minimum time): the user stays in the album and nothing reaches the photo state, which
// the picker writes only as it pushes the next screen. The photo is kept at full resolution, while the chooser or the hand-placed markers
// may need it, in the process's private temporary folder ("original.jpg"); its path goes into
// the photo state (originalPhotoPath).
//
// A detection that fails, or has not answered after kDetectionTimeout seconds, ends with an
// alert and the overlay removed; a late answer is then ignored. A photo that cannot be read
// (unreadable, or too large to decode safely) gets an alert too.
//
// Thread safety: main thread only; detections report here on the main thread.
#include "DeviceProfile.h"
#include "FacebookPhotoBrowser.h"
#include "FaceDetectionView.h"
#include "FaceDetector.h"
#include "HomeScreenServices.h"
#include "ImagePickerController.h"
#include "Popover.h"
#include "SourcePhoto.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace velm {

namespace ui {
class ImageView;
}

class VelmImagePicker : public QObject,
                        public HomePhotoPicker,
                        public ui::ImagePickerControllerDelegate,
                        public FacebookPhotoBrowserDelegate {
    Q_OBJECT
public:
    static constexpr double kMinimumOverlayTime = 3.0;
    static constexpr double kDetectionTimeout = 20.0;
    // The user default holding the camera of the last camera photo (0 rear, 1 front).
    static const char *const kLastCameraDeviceKey;
    // Alert tags.
    enum { kNoFaceAlertTag = 1, kFailureAlertTag = 2 };

    explicit VelmImagePicker(ui::ViewController *baseViewController, QObject *parent = nullptr);
    ~VelmImagePicker() override;

    // The sources (HomePhotoPicker). chooseFacebook opens the social network's album browser when
    // a service is configured (SocialConfig), and does nothing otherwise.
    bool isCameraAvailable() const override;
    void takePhoto(QWidget *sender) override;
    void choosePicture(QWidget *sender) override;
    void chooseFacebook(QWidget *sender) override;
    // Removes and forgets the detection overlay.
    void removeDetectionView() override;

    // Opens the camera or the album; false, with nothing shown, when the device lacks it.
    bool launchImagePickerWith(ui::ImagePickerSource source, QWidget *sender = nullptr);

    // The platform picker's answers.
    void imagePickerDidFinishPicking(ui::ImagePickerController *picker, const ui::PickedPhoto &photo) override;
    void imagePickerDidCancel(ui::ImagePickerController *picker) override;
    void imagePickerDidFailToLoad(ui::ImagePickerController *picker, const QString &error) override;

    // The album browser's answers: a picked photo goes through the detection like any other.
    void facebookPhotoBrowserDidPickImage(FacebookPhotoBrowser *browser, const QImage &image) override;
    void facebookPhotoBrowserShouldDismiss() override;
    FacebookPhotoBrowser *facebookBrowser() const { return m_facebookBrowser; }

    // The detection's answers (through the receiver of the current detection).
    void faceDetectorDidFindFaces(const FaceDetectionResult &result);
    void faceDetectorDidNotFindFaces();
    void faceDetectorDidFail(const QString &error);

    // Steps.
    void startDetectionOnImage(const Image &photo, ui::ViewController *host);
    // Shows the overlay at once, decodes the detection copy on a worker thread, then starts
    // the detection on it.
    void startDetectionOnPhoto(const SourcePhoto &photo, ui::ViewController *host);
    // The overlay's cancel: the detection's answer, a working photo being cut and a step
    // waiting for the overlay's minimum time are all dropped; the overlay goes and the host
    // (the album on phones) takes touches again.
    void cancelDetection();
    // Writes the picked photo to the private temporary folder and returns its path; empty
    // when it could not. The photo state is not touched.
    QString saveTempOriginalImage();
    void next();
    void nextDelayed();
    void noFace();
    void showFaceChooser(const QList<FaceInfo> &faces);
    void showFaceChooserDelayed(const QList<FaceInfo> &faces);
    void showInstructionView(QPoint centre);
    void hideInstructionView();
    void alertClicked(int tag, int buttonIndex);

    ui::ViewController *baseViewController() const { return m_base; }
    FaceDetectionView *detectionView() const { return m_detectionView; }
    // Forgets the overlay (the base screen's view is going away); null only.
    void setDetectionView(FaceDetectionView *view);
    ui::Popover *popover() const { return m_popover; }
    QWidget *instructionWindow() const;
    ui::ImagePickerSource photoSourceType() const { return m_photoSourceType; }
    double dateStartDetection() const { return m_dateStartDetection; }
    QSizeF currentImageSize() const { return m_currentImageSize; }
    // Whether a working photo is being cut behind the overlay after the detection answered.
    bool isCuttingWorkingPhoto() const { return m_cutting; }
    bool displayOverlayMessage() const { return m_displayOverlayMessage; }
    void setDisplayOverlayMessage(bool value) { m_displayOverlayMessage = value; }
    bool displayEyesLevelLabel() const { return m_displayEyesLevelLabel; }
    void setDisplayEyesLevelLabel(bool value) { m_displayEyesLevelLabel = value; }

private:
    class Receiver;
    // Dismisses whatever the base screen presents.
    void dismissPresented();
    // Ends a detection that cannot go on: overlay off, picker away, alert.
    void failDetection();
    void showFailureAlert(const QString &titleKey, const QString &messageKey);
    void forgetDetection();
    void detectionCopyReady(const Image &copy, const QString &error);
    // The working photo around the chosen face (or centred, without one), decoded from the
    // part of the file it shows on a thread of its own, behind the overlay.
    void cutWorkingPhoto(const std::optional<QRectF> &face, const QList<FaceInfo> &infos);
    void workingPhotoReady(const FaceDetector::WorkingPhoto &crop, const QString &error, bool faceFound,
                           const QList<FaceInfo> &infos);
    // Runs step once the overlay has been up for kMinimumOverlayTime: at once when it has,
    // otherwise later, unless the detection is forgotten (a cancel, a new pick) meanwhile.
    void afterMinimumOverlayTime(const std::function<void()> &step);
    void waitForMinimumOverlayTime(double seconds, const std::function<void()> &step);
    // Writes what the detection found into the photo state, just before the next screen is
    // pushed.
    void writeStateOnGoingOn();

    QPointer<ui::ViewController> m_base;
    DeviceProfile m_device;
    QPointer<FaceDetectionView> m_detectionView;
    ui::ImagePickerSource m_photoSourceType = ui::ImagePickerSource::SavedPhotosAlbum;
    double m_dateStartDetection = 0;
    QSizeF m_currentImageSize;
    SourcePhoto m_source;
    QSize m_copySize;              // the detection copy's upright size
    quint64 m_generation = 0;      // the current detection; a decode of an older one is dropped
    bool m_cutting = false;        // a working photo is cut for the current detection
    QPointer<ui::ViewController> m_host;
    QPointer<ui::Popover> m_popover;
    QPointer<ui::ImageView> m_instructionWindow;
    bool m_displayOverlayMessage = false;
    bool m_displayEyesLevelLabel = false;
    std::shared_ptr<Receiver> m_receiver;
    quint64 m_timeout = 0;
    quint64 m_goOnStep = 0;                  // the step waiting for the overlay's minimum time
    std::function<void()> m_stateOnGoingOn;  // the photo state's writes, made at the push
    QString m_keptPhotoPath;                 // "original.jpg" written for a photo without a face
    QPointer<FacebookPhotoBrowser> m_facebookBrowser;
};

} // namespace velm
