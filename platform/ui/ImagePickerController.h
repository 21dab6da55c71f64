#pragma once
// The platform's image picker: the photo album (the user's Pictures folder, or another folder
// the user browses to, as a grid of thumbnails) or the camera (Qt Multimedia, where a camera
// exists). It reports the chosen photo to its delegate: an album photo as its checked file,
// not yet decoded (decoding a large photo takes a second, which belongs on a worker thread),
// a camera photo as its picture. A file that is not a photo, is too large to decode safely or
// is cut short is reported as a failure instead.
//
// Shown full screen (presented modally) on phones, in a popover on tablets; the owner
// dismisses it.
//
// Thread safety: main thread only.
#include "EncodedPhoto.h"
#include "Image.h"
#include "ViewController.h"

#include <QColor>
#include <QPointer>
#include <functional>

namespace velm::ui {

class ImagePickerController;
class PhotoAlbumView;
class CameraView;

// Numbered as the platform numbers them; the photo flow uses Camera and SavedPhotosAlbum.
enum class ImagePickerSource { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class CameraDevice { Rear = 0, Front = 1 };

struct PickedPhoto {
    EncodedPhoto file;  // an album photo: checked, not decoded
    Image image;        // a camera photo: upright, scale 1
    ImagePickerSource source = ImagePickerSource::SavedPhotosAlbum;
    CameraDevice cameraDevice = CameraDevice::Rear;  // for a camera photo
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePickerController *picker, const PickedPhoto &photo) = 0;
    virtual void imagePickerDidCancel(ImagePickerController *picker) = 0;
    // The chosen photo could not be read (unreadable, truncated, or over Image::kMaxPixels).
    virtual void imagePickerDidFailToLoad(ImagePickerController *picker, const QString &error) = 0;
};

class ImagePickerController : public ViewController {
    Q_OBJECT
public:
    explicit ImagePickerController(QObject *parent = nullptr);
    ~ImagePickerController() override;

    // Whether the device offers the source: the album always; the camera when Qt Multimedia is
    // built in and lists a camera.
    static bool isSourceTypeAvailable(ImagePickerSource source);
    // Whether a camera faces that way. A camera that does not say which way it faces (a
    // desktop webcam) counts as both.
    static bool isCameraDeviceAvailable(CameraDevice device);
    // Replaces the device's answers to the two questions above (tests; empty functions
    // restore the device's own). While they are replaced, the camera view opens no camera of
    // this machine: the answers describe another device.
    static void setAvailability(std::function<bool(ImagePickerSource)> sources,
                                std::function<bool(CameraDevice)> cameras);

    // The album's first folder: the user's Pictures folder (XDG), else the home folder.
    static QString defaultAlbumFolder();

    void setDelegate(ImagePickerControllerDelegate *delegate) { m_delegate = delegate; }
    ImagePickerControllerDelegate *delegate() const { return m_delegate; }

    // Set before the view loads.
    void setSourceType(ImagePickerSource source) { m_source = source; }
    ImagePickerSource sourceType() const { return m_source; }
    void setCameraDevice(CameraDevice device);
    CameraDevice cameraDevice() const { return m_cameraDevice; }
    // A view laid over the camera's preview (owned from then on); it must not take touches.
    void setCameraOverlayView(QWidget *overlay);
    QWidget *cameraOverlayView() const { return m_overlay; }
    // A transform of the preview, as the platform's camera view transform (a translation).
    void setCameraViewOffset(QPointF offset) { m_previewOffset = offset; }
    // Editing is not offered; the flag is kept for callers that set it.
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    // The colour of the picker's top bar.
    void setNavigationBarTint(const QColor &colour);
    QColor navigationBarTint() const { return m_tint; }

    // The album's folder (defaultAlbumFolder() unless set).
    QString albumFolder() const { return m_folder; }
    void setAlbumFolder(const QString &folder);
    // The album's view (null for the camera, or before the view loads).
    PhotoAlbumView *albumView() const;

    // Reads and checks the file as a photo (EncodedPhoto::read, without decoding it) and
    // reports it (or the failure) to the delegate, as a touch on its thumbnail does.
    void pickFile(const QString &path);
    // Reports a photo taken by the camera.
    void pickCameraImage(const QImage &image);
    void cancel();

    QWidget *loadView() override;

private:
    ImagePickerControllerDelegate *m_delegate = nullptr;
    ImagePickerSource m_source = ImagePickerSource::SavedPhotosAlbum;
    CameraDevice m_cameraDevice = CameraDevice::Rear;
    QPointer<QWidget> m_overlay;
    QPointF m_previewOffset;
    bool m_allowsEditing = false;
    QColor m_tint = QColor(202, 177, 114);
    QString m_folder;
    QPointer<PhotoAlbumView> m_album;
    QPointer<CameraView> m_camera;
};

} // namespace velm::ui
