#pragma once
// The camera: its live preview filling the view (cut to fill, the overlay on top), a shutter
// button, a cancel button and, when the device has cameras facing both ways, a button that
// turns to the other one. Backed by Qt Multimedia; built without it, no camera is available
// and the view reports a failure when started.
//
// Thread safety: main thread only (frames reach the preview through Qt's queued signals).
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>

class QPushButton;

namespace velm::ui {

class CameraView : public QWidget {
    Q_OBJECT
public:
    // Whether Qt Multimedia lists a camera.
    static bool isCameraAvailable();
    // Whether a camera faces that way; one that does not say counts as facing both.
    static bool isDeviceAvailable(bool front);

    CameraView(bool front, QWidget *parent = nullptr);
    ~CameraView() override;

    // A view that is not live never opens a camera of this machine (the picker's answers about
    // cameras stand for another device); live by default.
    void setLive(bool live) { m_live = live; }
    void setFront(bool front);
    bool isFront() const { return m_front; }
    // Laid over the preview; not owned (the picker owns it), reparented here.
    void setOverlay(QWidget *overlay);
    // Moves the preview inside the view.
    void setPreviewOffset(QPointF offset);

    // Takes the photo (the shutter button).
    void capture();

signals:
    void captured(const QImage &image);
    void cancelled();
    void failed(const QString &error);
    void deviceChanged(bool front);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void start();
    void stop();
    void layoutChildren();

    struct Session;
    std::unique_ptr<Session> d;
    bool m_front = false;
    bool m_live = true;
    QPointF m_previewOffset;
    QImage m_frame;
    QPointer<QWidget> m_overlay;
    QWidget *m_controls = nullptr;
    QPushButton *m_shutter = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_switch = nullptr;
};

} // namespace velm::ui
