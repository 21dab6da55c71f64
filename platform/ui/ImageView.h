#pragma once
// An image view: draws its image stretched over its rectangle (or centred at its own size,
// fitted inside it, or filling it with the overflow cut off), over an optional background
// colour, with an alpha for fades.
//
// Thread safety: main thread only.
#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace velm::ui {

class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    enum class ContentMode { ScaleToFill, Center, AspectFit, AspectFill };

    explicit ImageView(const QPixmap &image = QPixmap(), QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    // Resizes the view to the image's size in points (0 x 0 without an image).
    void sizeToFit();
    void setContentMode(ContentMode mode);
    void setBackgroundColor(const QColor &color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
    QColor m_background = Qt::transparent;
    ContentMode m_mode = ContentMode::ScaleToFill;
    double m_alpha = 1.0;
};

} // namespace velm::ui
