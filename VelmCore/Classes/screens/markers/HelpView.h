#pragma once
// The banner at the top of the markers screen that says what to do with the markers: up to
// three lines of text, optionally between two 71-point hint pictures. Open, it sits at its
// initial frame; closed, it is parked just above its parent's top edge (moved up by its own
// height), transparent. It slides and fades between the two in the platform's default 0.2 s.
//
// Thread safety: main thread only.
#include "Animator.h"
#include "ImageView.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace velm {

class HelpView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPictureSide = 71;
    static constexpr double kHeightWithPictures = 80;

    // frame: the open position (the interface file's frame); applicationWidth: the width of
    // the main screen's application frame, which sizes the text band.
    HelpView(const QRectF &frame, double applicationWidth, QWidget *parent = nullptr);

    void setMessage(const QString &text);
    QString message() const { return m_message->text(); }
    // Switches to the layout with hint pictures; either may be null (shows nothing).
    void setImageLeft(const QPixmap &left, const QPixmap &right);
    // The flag has no effect: there is no delay.
    void openMessageWithDelay(bool delay);
    void closeMessage();

    QRectF initFrame() const { return m_initFrame; }
    void setInitFrame(const QRectF &frame) { m_initFrame = frame; }
    QRectF closedFrame() const;
    void setBackgroundColor(const QColor &colour);

    QLabel *messageLabel() const { return m_message; }
    ui::ImageView *leftImageView() const { return m_left; }
    ui::ImageView *rightImageView() const { return m_right; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animateTo(const QRectF &frame, double alpha, std::function<void(bool)> done);

    QLabel *m_message = nullptr;
    QPointer<ui::ImageView> m_left, m_right;
    QRectF m_initFrame;
    QColor m_background = QColor(0, 0, 0, int(0.8 * 255 + 0.5));
    ui::Animator::Id m_animation = 0;
};

} // namespace velm
