/*
 * Turns a press-and-drag on one button into a vertical pan, reported through the callback. The
 * filter on the button follows press, move and release. Once a pan starts, a second filter on the
 * whole application waits only for Escape, and finish removes it again. The state is m_pressed,
 * m_panning, m_start and m_lastTranslation; finish clears both flags, releases the button and
 * reports the last phase.
 */
#include "FiltersButtonPan.h"

#include "AppEvents.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace velm {

FiltersButtonPan::FiltersButtonPan(QAbstractButton *button, std::function<void(Phase, double)> onPan)
    : QObject(button), m_button(button), m_onPan(std::move(onPan))
{
    button->installEventFilter(this);
    // Going to the background cancels a running pan with the last reported translation. The press
    // is dropped either way, so a later move needs a new press before it can start a pan.
    connect(&ui::AppEvents::instance(), &ui::AppEvents::willResignActive, this, [this] {
        if (m_panning)
            finish(Phase::Cancelled, m_lastTranslation);
        m_pressed = false;
    });
}

void FiltersButtonPan::finish(Phase phase, double translationY)
{
    m_panning = false;
    m_pressed = false;
    // The application-wide filter installed when the pan began goes in every ending, so later
    // Escape presses pass untouched.
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_button)
        m_button->setDown(false);
    if (m_onPan)
        m_onPan(phase, translationY);
}

bool FiltersButtonPan::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects reach here only through the application-wide filter.
    if (watched != m_button) {
        // The application-wide watch during a pan: only Escape matters.
        if (m_panning && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            finish(Phase::Cancelled, m_lastTranslation);
            return true;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            m_start = e->globalPosition();
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            return false;
        auto *e = static_cast<QMouseEvent *>(event);
        const QPointF delta = e->globalPosition() - m_start;
        if (!m_panning) {
            // Example: a press at (100,100) and a move to (103,104) give a Manhattan length of 7,
            // which is at least 6, so the pan starts; a move to (102,103) gives 5 and goes on to
            // the button.
            if (delta.manhattanLength() < kStartDistance)
                return false;
            m_panning = true;
            m_button->setDown(false);
            QCoreApplication::instance()->installEventFilter(this);
            if (m_onPan)
                m_onPan(Phase::Began, 0);
        }
        m_lastTranslation = delta.y();
        if (m_onPan)
            m_onPan(Phase::Changed, m_lastTranslation);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_panning) {
            m_pressed = false;
            return false;
        }
        auto *e = static_cast<QMouseEvent *>(event);
        // The translation is measured from the press point: a press at y 100 and a release at y
        // 160 end with 60.
        finish(Phase::Ended, e->globalPosition().y() - m_start.y());
        // The release of a pan is no click.
        return true;
    }
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (m_panning && (!m_button->isVisible() || !m_button->isEnabled()))
            finish(Phase::Cancelled, m_lastTranslation);
        return false;
    default:
        return false;
    }
}

} // namespace velm
