#pragma once
// The framing picture laid over the camera's preview ("camera_overlay.png", or
// "camera-overlay-ipad.png" on a tablet), at its own size in the top-left corner; it takes no
// touches, so the camera's controls stay usable. The photo picker fits it to the preview with
// framing() before it shows the camera.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "ImageView.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace velm {

class CameraOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CameraOverlay(const QRect &frame, const DeviceProfile &device = DeviceProfile::current(),
                           QWidget *parent = nullptr);

    // The string-table text "eyes level" beside the framing picture (only when the picker asks
    // for it).
    void addEyesLevelLabel();
    // Tablets: the view and its picture take (0, 20, h, w) in a landscape orientation of the
    // application frame (w, h), (0, 0, w, h) otherwise.
    void deviceDidRotate(bool landscape);

    // Applies framing() to this overlay: the view takes the framed rectangle and its picture
    // shrinks with it.
    void fitToPreview();

    ui::ImageView *overlayImageView() const { return m_image; }
    QLabel *label() const { return m_label; }

    // How the picker fits an overlay of frame `frame` to the preview on a screen of the
    // device: on a long screen, its centre moves to (x, 0.9 y + b), with b the band above a
    // centred 4:3 preview, and it is scaled by 0.9; elsewhere it keeps its frame.
    static QRectF framing(const QRectF &frame, const DeviceProfile &device);
    // The preview's own offset: 31 points down on a 320 x 568-point screen, none elsewhere.
    static QPointF previewOffset(const DeviceProfile &device);

private:
    DeviceProfile m_device;
    ui::ImageView *m_image = nullptr;
    QPointer<QLabel> m_label;
};

} // namespace velm
