#pragma once
// A button drawn from bundle images: its normal image, an optional pressed image (else the
// normal one darkened), faded when disabled, with an optional title over it.
//
// Thread safety: main thread only.
#include <QAbstractButton>
#include <QPixmap>

namespace velm::ui {

class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(const QPixmap &normal, const QPixmap &pressed = QPixmap(), QWidget *parent = nullptr);
    void setImages(const QPixmap &normal, const QPixmap &pressed = QPixmap());
    // Resizes the button to its normal image's size in points.
    void sizeToFit();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_normal, m_pressed;
};

} // namespace velm::ui
