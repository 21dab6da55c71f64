#pragma once
// A button that shows a photo as its background, stretched over its bounds and clipped to
// them; darkened while pressed, never dimmed when disabled. Until a photo is set it shows the
// bundle's placeholder "photo-button.png". type is free for the owner's use.
//
// Thread safety: main thread only.
#include "Image.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

namespace velm {

class PhotoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PhotoButton(QWidget *parent = nullptr);

    // The background of the normal and disabled states. A null image brings the placeholder
    // back.
    void setPhoto(const Image &photo);
    const QPixmap &photo() const { return m_photo; }

    const QString &type() const { return m_type; }
    void setType(const QString &type) { m_type = type; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_placeholder;
    QPixmap m_photo;
    QString m_type;
};

} // namespace velm
