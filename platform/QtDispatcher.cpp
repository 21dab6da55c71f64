/*
 * Runs work on the application object's thread through its Qt event loop; both calls drop the work
 * when no application object exists.
 */
#include "QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace velm {

void QtDispatcher::post(std::function<void()> fn)
{
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void QtDispatcher::postAndWait(std::function<void()> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    // On the application's own thread, the work runs directly, since a blocking queued call to the
    // same thread would deadlock.
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::BlockingQueuedConnection);
}

} // namespace velm
