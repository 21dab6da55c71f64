// The app's --photo ... --confirm road never waits for a person: a photo with several faces goes
// on with the first face the chooser offers, and a photo without a face ends the run with the
// alert's words and a failure status instead of waiting on the alert.
#include "StringTable.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct AppRun {
    bool ended = false;
    int code = -1;
    QString err;
};

// Runs the app headless on an empty library with the options; a run still going after a wait
// far longer than a detection and a caricature take is killed and reported as not ended.
AppRun runApp(const QStringList &options)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString home = velm::test::tempDir();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home);
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUANDEL_APP), options);
    AppRun run;
    run.ended = app.waitForFinished(240000);
    if (!run.ended) {
        app.kill();
        app.waitForFinished();
    }
    run.code = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    run.err = QString::fromLocal8Bit(app.readAllStandardError());
    return run;
}

QString savePng(const QString &name, const QImage &image)
{
    const QString path = velm::test::tempDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path));
    return path;
}

// A group photo: two heads of the portrait side by side on a plain wall.
QImage twoHeads()
{
    const QImage head = QImage(velm::test::dataPath(QStringLiteral("astronaut.png"))).copy(75, 0, 300, 360);
    QImage img(800, 460, QImage::Format_RGB32);
    img.fill(QColor(190, 186, 182));
    QPainter p(&img);
    p.drawImage(50, 50, head);
    p.drawImage(450, 50, head);
    return img;
}

// A photo without a face: a sky fading into a sea.
QImage noFace()
{
    QImage img(800, 1000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 1000);
    g.setColorAt(0, QColor(120, 170, 230));
    g.setColorAt(1, QColor(20, 60, 110));
    p.fillRect(img.rect(), g);
    return img;
}

} // namespace

TEST(ConfirmOnTheCommandLine, AGroupPhotoGoesOnWithTheFirstFaceOffered)
{
    const QString photo = savePng(QStringLiteral("group.png"), twoHeads());
    const QString shot = velm::test::tempDir() + QStringLiteral("/result.png");
    const AppRun run = runApp({QStringLiteral("--photo"), photo, QStringLiteral("--confirm"), QStringLiteral("--screenshot"), shot});
    ASSERT_TRUE(run.ended) << "still waiting after 240 s: " << run.err.toStdString();
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The result screen's picture, at the phone's pixels.
    EXPECT_EQ(QImage(shot).size(), QSize(640, 960));
}

TEST(ConfirmOnTheCommandLine, APhotoWithoutAFaceEndsWithTheAlertsWords)
{
    const QString photo = savePng(QStringLiteral("sea.png"), noFace());
    const QString shot = velm::test::tempDir() + QStringLiteral("/none.png");
    const AppRun run = runApp({QStringLiteral("--photo"), photo, QStringLiteral("--confirm"), QStringLiteral("--screenshot"), shot});
    ASSERT_TRUE(run.ended) << "still waiting after 240 s: " << run.err.toStdString();
    EXPECT_EQ(run.code, 1) << run.err.toStdString();
    const QString title = velm::ui::StringTable::text(QStringLiteral("no face title"));
    const QString message = velm::ui::StringTable::text(QStringLiteral("no face message"));
    ASSERT_FALSE(title.isEmpty());
    EXPECT_TRUE(run.err.contains(QStringLiteral("quandel: ") + title + QStringLiteral(": ") + message)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(shot)) << "no picture of a run that ended on an alert";
}
