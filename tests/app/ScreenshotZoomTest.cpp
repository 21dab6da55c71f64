// The app's window at a zoom: a screenshot keeps the device's pixel sizes whatever the zoom.
#include "TestEnvironment.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Runs the app on an empty library and returns the screenshot it wrote.
QImage screenshot(const QStringList &options)
{
    const QString out = velm::test::tempDir() + QStringLiteral("/shot.png");
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), velm::test::tempDir());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), velm::test::tempDir());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), velm::test::tempDir());
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUANDEL_APP), options + QStringList{QStringLiteral("--screenshot"), out});
    EXPECT_TRUE(app.waitForFinished(120000));
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    return QImage(out);
}

} // namespace

TEST(ScreenshotZoom, ScreenshotsKeepTheDevicePixelsAtEveryZoom)
{
    const struct {
        QStringList options;
        QSize pixels;
    } rows[] = {
        {{}, {640, 960}},  // the zoom measured on the screen
        {{"--zoom", "1"}, {640, 960}},
        {{"--zoom", "2"}, {640, 960}},
        {{"--zoom", "3", "--device", "tablet"}, {768, 1024}},
        {{"--zoom", "2", "--scale", "1"}, {320, 480}},
    };
    for (const auto &r : rows) {
        const QImage shot = screenshot(r.options);
        EXPECT_EQ(shot.size(), r.pixels) << r.options.join(' ').toStdString();
    }
}
