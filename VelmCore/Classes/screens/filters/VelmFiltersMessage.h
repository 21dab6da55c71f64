#pragma once
// The filters announcement: a speech bubble (a rounded rectangle with a tail pointing down at
// the filters button) holding a short text. It starts invisible; show() fades it in over
// 1.0 s.
//
// Thread safety: main thread only.
#include <QWidget>

namespace velm {

class VelmFiltersMessage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    static constexpr double kShowDuration = 1.0;
    static constexpr double kCornerRadius = 8;
    static constexpr double kTailWidth = 14;
    static constexpr double kTailDepth = 8;

    VelmFiltersMessage(const QRect &frame, const QString &message, QWidget *parent = nullptr);

    QString message() const { return m_message; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    void show();

    // The bubble's outline in a box of the given size.
    static QPainterPath bubblePath(QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_message;
    double m_alpha = 0.0;
};

} // namespace velm
