// The app's window at a zoom: a screenshot keeps the device's pixel sizes whatever the zoom.
#include "TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Runs the app on an empty library and returns the screenshot it wrote.
QImage screenshot(const QStringList &options)
{
    // Headless platform, with data, config and cache homes in the test's folder so the app starts
    // on an empty library; QT_SCALE_FACTOR is dropped so an inherited value cannot change the
    // pixel sizes. --screenshot is appended after the caller's options.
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
    // These are EXPECTs, so a run that times out or fails still returns whatever is at the path,
    // usually a null image whose size then fails the caller's check.
    EXPECT_TRUE(app.waitForFinished(120000));
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    return QImage(out);
}

} // namespace

// No zoom, zoom 1 and zoom 2 all give the phone's 640 by 960; the tablet at zoom 3 gives 768 by
// 1024; --scale 1 halves the phone to 320 by 480.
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

TEST(ScreenshotZoom, AScreenshotOverAFifoIsRefusedAndTheFifoKept)
{
    const QString fifo = velm::test::tempDir() + QStringLiteral("/shot.fifo");
    // mkfifo fails if the path exists, so any leftover file is removed first.
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), velm::test::tempDir());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), velm::test::tempDir());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), velm::test::tempDir());
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUANDEL_APP), {QStringLiteral("--screenshot"), fifo});
    // Opening a FIFO for writing blocks until a reader comes, so a run that tried to write the
    // picture there would hang and fail this wait.
    ASSERT_TRUE(app.waitForFinished(120000));
    EXPECT_NE(app.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError()).trimmed();
    EXPECT_TRUE(err.contains(QStringLiteral("FIFO"))) << err.toStdString();
    struct stat st {};
    // lstat, not stat, so the path itself must still be a FIFO and not a link to one.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A run killed while a picked photo's copy waited in its private temporary folder left the
// folder behind; the next start of the app removes it, and leaves the folder of a run that is
// still going.
TEST(AppStart, RemovesTheTemporaryFolderOfAKilledRunOnly)
{
    // TMPDIR points both driver runs and the app at the same temporary area.
    const QString tmp = velm::test::tempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    auto startRun = [&](QProcess &run) {
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(VELM_TEMPORARY_FOLDER_DRIVER), QStringList());
        // Waits for the driver's first full line, its folder path, and gives up when a read wait
        // passes 20 s without data.
        while (!run.canReadLine() && run.waitForReadyRead(20000)) {
        }
        return QString::fromLocal8Bit(run.readLine()).trimmed();
    };
    QProcess killed, running;
    const QString killedFolder = startRun(killed);
    const QString runningFolder = startRun(running);
    ASSERT_TRUE(QFile::exists(killedFolder + QStringLiteral("/original.jpg")));
    ASSERT_TRUE(QFile::exists(runningFolder + QStringLiteral("/original.jpg")));
    // QProcess::kill sends SIGKILL on Unix, so the killed driver gets no chance to remove its
    // folder.
    killed.kill();
    killed.waitForFinished();

    QProcess app;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), velm::test::tempDir());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), velm::test::tempDir());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), velm::test::tempDir());
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUANDEL_APP), {QStringLiteral("--screenshot"), velm::test::tempDir() + QStringLiteral("/shot.png")});
    ASSERT_TRUE(app.waitForFinished(120000));
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(killedFolder)) << "the killed run's copy is still there";
    EXPECT_TRUE(QFile::exists(runningFolder + QStringLiteral("/original.jpg"))) << "a running instance lost its copy";
    // Closing its standard input is what lets the still-running driver end, after which it must
    // have removed its own folder.
    running.closeWriteChannel();
    EXPECT_TRUE(running.waitForFinished(20000));
    EXPECT_FALSE(QFile::exists(runningFolder)) << "a run that ends removes its own folder";
}
