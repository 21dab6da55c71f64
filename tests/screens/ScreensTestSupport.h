#pragma once
// Set-up shared by the screens' tests: a fake clock and scheduler, a fresh photo state,
// settings and library folders, and touches delivered the way the window system delivers them.
#include "ChoicesManager.h"
#include "Clock.h"
#include "DeviceProfile.h"
#include "LibraryManager.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace velm::test {

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<FakeClock>(400'000'000.0);
        scheduler = std::make_shared<FakeScheduler>(clock);
        Clock::setCurrent(clock);
        Scheduler::setCurrent(scheduler);
        DeviceProfile::setCurrent(DeviceProfile::phone());
        ChoicesManager::sharedManager().state() = PhotoState{};
        Settings::clear();
        const QString root = tempDir();
        documents = root + QStringLiteral("/data");
        caches = root + QStringLiteral("/cache");
        LibraryManager::sharedManager().setRoots(documents, caches);
    }

    // Advances the fake time, running every delayed step and animation frame that falls due.
    void advance(double seconds) { scheduler->advance(seconds); }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeScheduler> scheduler;
    QString documents, caches;
};

// A solid image of a colour, for saving and comparing.
inline Image solidImage(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
    return Image(img);
}

// A library entry as the tests save it: a red photo, a blue result and a face's four markers.
inline PhotoState markedEntryState(qint32 filterId = 0)
{
    PhotoState state;
    state.originalImage = solidImage(64, 96, Qt::red);
    state.oldImage = solidImage(64, 96, Qt::blue);
    state.eyeLPos = QPointF(20, 30);
    state.eyeRPos = QPointF(44, 30);
    state.mouthPos = QPointF(32, 60);
    state.chinPos = QPointF(32, 80);
    state.filterId = filterId;
    return state;
}

// A press and release at a point of a widget, sent to that widget.
inline void tap(QWidget *widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// A press and release at a point of a top-level widget, entering through its window as the
// window system's events do: Qt finds the widget under the point itself.
inline void tapWindow(QWidget *topLevel, QPoint at)
{
    QWindow *w = topLevel->windowHandle();
    ASSERT_NE(w, nullptr);
    const QPointF local(at);
    const QPointF global(topLevel->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &release);
}

} // namespace velm::test
