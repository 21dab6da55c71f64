/*
 * Shows a notice over the top-level window and records it in a list of weak pointers. After
 * kShownFor seconds a timer drops it from that list, fades it out over kFadeFor and deletes it.
 * visibleNotices reads that list, so a notice that has begun to fade is no longer listed.
 */
#include "Notice.h"

#include "Animator.h"
#include "AppWindow.h"
#include "Clock.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace velm::ui {

namespace {
// Weak pointers: a notice deleted along with its window turns null here, and visibleNotices skips
// it.
QList<QPointer<Notice>> &registry()
{
    static QList<QPointer<Notice>> list;
    return list;
}
} // namespace

Notice::Notice(const QString &text, QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("Notice"));
    // Presses and touches pass through to the widgets under the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("#Notice { background: rgba(38, 29, 24, 230); border: 1px solid rgba(212, 190, 140, 150);"
                                 " border-radius: 10px; }"
                                 "#Notice QLabel { color: rgb(240, 232, 218); background: transparent; font-size: 13px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setText(text);
    layout->addWidget(m_label);
    place();
}

void Notice::place()
{
    QWidget *w = parentWidget();
    if (!w)
        return;
    // The width is clamped to 120–300. A 400-wide window gives min(368, 300) = 300; a 100-wide
    // window gives max(120, 68) = 120.
    const int width = std::max(120, std::min(w->width() - 32, 300));
    // The label word-wraps, so the height depends on the chosen width.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    // Above the bottom bars of the screens (about 100 points on the result screen).
    setGeometry((w->width() - width) / 2, std::max(8, w->height() - 112 - height), width, height);
}

Notice *Notice::show(const QString &text, QWidget *window)
{
    if (!window)
        window = AppWindow::keyWindow();
    if (!window)
        return nullptr;
    // The notice is parented to the top-level window, so it floats over every screen in it and
    // dies with it.
    auto *notice = new Notice(text, window->window());
    notice->QWidget::show();
    notice->raise();
    registry().append(notice);
    QPointer<Notice> self(notice);
    Scheduler::current()->after(kShownFor, [self] {
        // The window, and the notice with it, may already be gone when the timer fires.
        if (!self)
            return;
        registry().removeAll(self);
        auto *effect = new QGraphicsOpacityEffect(self);
        self->setGraphicsEffect(effect);
        AnimationOptions options;
        options.duration = kFadeFor;
        // When the fade ends the notice is deleted, and the opacity effect parented to it goes
        // too.
        Animator::run(options, [effect](double t) { effect->setOpacity(1.0 - t); },
                      [self](bool) { delete self.data(); }, self.data());
    });
    return notice;
}

QString Notice::text() const
{
    return m_label->text();
}

QList<Notice *> Notice::visibleNotices()
{
    QList<Notice *> out;
    for (const auto &n : registry()) {
        if (n)
            out.append(n.data());
    }
    return out;
}

} // namespace velm::ui
