/*
 * Drops input events aimed at chosen widgets or anything inside them, without disabling the
 * widgets. One filter object is made on first use and installed on the application, so it sees
 * each object's events before they arrive; setEnabled adds or removes a widget in its list, and
 * the filter blocks a widget's mouse, touch, wheel and key events while any listed widget is the
 * widget itself or one of its ancestors.
 */
#include "UserInteraction.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace velm::ui {

namespace {

// One filter on the application for every view with touches off.
class InteractionFilter : public QObject {
public:
    static InteractionFilter &instance()
    {
        // Made once and never deleted; its installation needs the application object to exist by
        // the first call.
        static auto *filter = [] {
            auto *f = new InteractionFilter;
            QCoreApplication::instance()->installEventFilter(f);
            return f;
        }();
        return *filter;
    }

    void set(QWidget *view, bool enabled)
    {
        // Entries whose widget has been deleted read as null and are pruned here.
        m_off.removeAll(nullptr);
        if (enabled)
            m_off.removeAll(QPointer<QWidget>(view));
        else if (!m_off.contains(view))
            m_off.append(view);
    }

    bool blocks(const QWidget *w) const
    {
        for (const auto &off : m_off) {
            // Listing a parent covers every widget inside it, as isAncestorOf walks up the parent
            // chain.
            if (off && (off == w || off->isAncestorOf(w)))
                return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An empty list costs one check per event for the whole application.
        if (m_off.isEmpty() || !watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Returning true drops the event before the widget sees it.
            return blocks(static_cast<QWidget *>(watched));
        default:
            return false;
        }
    }

private:
    QList<QPointer<QWidget>> m_off;
};

} // namespace

void UserInteraction::setEnabled(QWidget *view, bool enabled)
{
    if (view)
        InteractionFilter::instance().set(view, enabled);
}

bool UserInteraction::isEnabled(const QWidget *view)
{
    // A null view reads as not enabled.
    return view && !InteractionFilter::instance().blocks(view);
}

} // namespace velm::ui
