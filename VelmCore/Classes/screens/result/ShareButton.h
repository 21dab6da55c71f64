#pragma once
// The button style of the result screen's actions: the background "share-button-bg.png"
// stretched from its pixel row and column at 14 points from the left and top edges (the caps
// keep their size), a white title in the bold system font of 20 points with a black shadow at
// alpha 0.4 one point above it, and an optional icon before the title. Faded when disabled,
// darkened while pressed.
//
// Thread safety: main thread only.
#include <QAbstractButton>
#include <QPixmap>

namespace velm {

class ShareButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kLeftCap = 14;
    static constexpr int kTopCap = 14;
    static constexpr int kTitleSize = 20;

    explicit ShareButton(const QString &title = QString(), QWidget *parent = nullptr);
    void setIcon(const QPixmap &icon);
    QPixmap icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
    QPixmap m_icon;
};

} // namespace velm
