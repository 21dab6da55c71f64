#pragma once
// Set-up shared by the promotion tests: a fake clock and scheduler, fresh settings, library and
// image folders in a temporary place, a fixture desktop with one installed application scheme,
// and a real HTTP server that the settings name as the content server.
#include "Clock.h"
#include "DeviceProfile.h"
#include "HttpClient.h"
#include "ImageCache.h"
#include "Log.h"
#include "PromotionFolders.h"
#include "SchemeHandlers.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace velm::test {

// The scheme that the fixture desktop has a handler for.
inline const QString kInstalledScheme = QStringLiteral("fixtureinstalled");

class PromotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<FakeClock>(800'000'000.0);
        scheduler = std::make_shared<FakeScheduler>(clock);
        Clock::setCurrent(clock);
        Scheduler::setCurrent(scheduler);
        DeviceProfile::setCurrent(DeviceProfile::phone());
        Settings::clear();
        root = tempDir();
        PromotionFolders::setRoots(root + QStringLiteral("/Library"), root + QStringLiteral("/images"));
        ImageCache::shared().clearMemory();
        const QString xdg = root + QStringLiteral("/xdg");
        qputenv("XDG_DATA_HOME", xdg.toUtf8());
        qputenv("XDG_DATA_DIRS", (xdg + QStringLiteral("/none")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (xdg + QStringLiteral("/none")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (xdg + QStringLiteral("/none")).toUtf8());
        QDir().mkpath(xdg + QStringLiteral("/applications"));
        QFile f(xdg + QStringLiteral("/applications/fixture.desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Fixture\nExec=true %u\nMimeType=x-scheme-handler/" +
                kInstalledScheme.toUtf8() + ";\n");
        f.close();
        SchemeHandlers::refresh();
        Settings::setValue(QStringLiteral("contentServer"), server.baseAddress());
        savedTimeout = HttpClient::shared().timeoutMs();
        HttpClient::shared().setTimeoutMs(400);
        previousSink = Log::setSink([this](const QString &line) { logged << line; });
    }
    void TearDown() override
    {
        Log::setSink(previousSink);
        HttpClient::shared().setTimeoutMs(savedTimeout);
        SchemeHandlers::refresh();
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeScheduler> scheduler;
    TestHttpServer server;
    QString root;
    QStringList logged;
    int savedTimeout = 0;
    Log::Sink previousSink;
};

// A PNG of one colour.
inline QByteArray pngBytes(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Mouse events sent straight to a widget, at points of the widget.
inline void press(QWidget *w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void release(QWidget *w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace velm::test
