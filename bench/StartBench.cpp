// Whole processes, as a user runs them: the command line with markers on a 640 x 960 photo
// against ImageMagick's Shepards distortion of the same photo by equivalent control points
// (alternating runs, medians and their ratio), the command line's peak memory, and the app's
// start until its home screen is shown.
#include "Bench.h"
#include "Process.h"
#include "WorkingPhoto.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velm::bench {

namespace {

// ImageMagick 7's magick, or Debian's ImageMagick 6 convert under its own name, or convert.
QStringList imageMagick()
{
    // The names are tried in this order and the first one found wins. For magick the list gains a
    // "convert" word, so the arguments that follow are the same for all three names.
    for (const char *name : {"magick", "convert-im6.q16", "convert"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty())
            return qstrcmp(name, "magick") == 0 ? QStringList{path, QStringLiteral("convert")} : QStringList{path};
    }
    // An empty list makes cliAgainstImageMagick skip the comparison.
    return {};
}

QString pointText(QPointF p)
{
    // One decimal per coordinate as "x,y"; each Shepards pair becomes "fromx,fromy tox,toy", and
    // all pairs are then joined by spaces.
    return QStringLiteral("%1,%2").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
}

void cliAgainstImageMagick()
{
    const QStringList magick = imageMagick();
    if (magick.isEmpty()) {
        std::printf("ImageMagick not found: comparison skipped (scripts/setup --bench installs it)\n");
        return;
    }
    QTemporaryDir dir;
    const PhotoState s = astronautWorkingPhoto();
    const QString photo = dir.path() + QStringLiteral("/photo.png");
    // Saved as opaque RGB32 so both tools read the same PNG without an alpha channel.
    s.originalImage.bitmap().convertToFormat(QImage::Format_RGB32).save(photo, "PNG");
    const QString markers = dir.path() + QStringLiteral("/markers.json");
    {
        auto pair = [](QPointF p) { return QJsonArray{p.x(), p.y()}; };
        QFile f(markers);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("eyeLPos"), pair(s.eyeLPos)},
                                          {QStringLiteral("eyeRPos"), pair(s.eyeRPos)},
                                          {QStringLiteral("mouthPos"), pair(s.mouthPos)},
                                          {QStringLiteral("chinPos"), pair(s.chinPos)}})
                    .toJson());
    }
    // Eleven control points: the corners and the forehead stay, the eyes come together, the
    // nose widens, the mouth grins, the chin drops.
    const QPointF eyeL = s.eyeLPos, eyeR = s.eyeRPos, mouth = s.mouthPos, chin = s.chinPos;
    // The horizontal eye distance sets the size of every move below. With the working photo's
    // markers, eyes = 303.1 - 222.5 = 80.6, so each eye moves 6.4 pixels inward and the chin drops
    // 12.1.
    const double eyes = eyeR.x() - eyeL.x();
    // A point 40% of the way from the mouth toward the midpoint between the eyes.
    const QPointF nose = (eyeL + eyeR) / 2 * 0.4 + mouth * 0.6;
    // Each pair is (from, to). 639 and 959 are the last column and row of the 640 x 960 photo, so
    // the corners stay fixed.
    const QList<std::pair<QPointF, QPointF>> points = {
        {{0, 0}, {0, 0}},
        {{639, 0}, {639, 0}},
        {{0, 959}, {0, 959}},
        {{639, 959}, {639, 959}},
        {(eyeL + eyeR) / 2 - QPointF(0, eyes), (eyeL + eyeR) / 2 - QPointF(0, eyes)},
        {eyeL, eyeL + QPointF(0.08 * eyes, 0)},
        {eyeR, eyeR - QPointF(0.08 * eyes, 0)},
        {nose - QPointF(0.2 * eyes, 0), nose - QPointF(0.3 * eyes, 0)},
        {nose + QPointF(0.2 * eyes, 0), nose + QPointF(0.3 * eyes, 0)},
        {mouth, mouth - QPointF(0, 0.06 * eyes)},
        {chin, chin + QPointF(0, 0.15 * eyes)},
    };
    QStringList pairs;
    for (const auto &[from, to] : points)
        pairs << pointText(from) + QLatin1Char(' ') + pointText(to);

    const QString cliOut = dir.path() + QStringLiteral("/cli.png");
    const QString imOut = dir.path() + QStringLiteral("/magick.png");
    const QStringList cli = {QStringLiteral(VELM_CLI_PATH), QStringLiteral("caricature"), photo,
                             QStringLiteral("--markers"), markers, QStringLiteral("-o"), cliOut};
    const QStringList im = magick + QStringList{photo, QStringLiteral("-distort"), QStringLiteral("Shepards"),
                                                pairs.join(QLatin1Char(' ')), imOut};
    // The two programs run alternately, so drift in machine load falls on both alike. The ratio is
    // taken per pair of runs and its median reported, which is not the ratio of the two medians.
    std::vector<double> cliWall, cliCpu, cliPeak, imWall, imCpu, ratios;
    constexpr int kRuns = 9;
    for (int i = 0; i < kRuns; ++i) {
        const Run a = runProcess(cli);
        const Run b = runProcess(im);
        // The first failure ends the case with nothing reported. The message names ImageMagick
        // when the command line's run succeeded.
        if (!a.ok || !b.ok) {
            std::printf("a run failed (%s)\n", a.ok ? "ImageMagick" : "quandel-cli");
            return;
        }
        cliWall.push_back(a.wallMs);
        cliCpu.push_back(a.cpuMs);
        cliPeak.push_back(a.peakMiB);
        imWall.push_back(b.wallMs);
        imCpu.push_back(b.cpuMs);
        ratios.push_back(a.wallMs / b.wallMs);
    }
    report("quandel-cli caricature --markers, 640x960 PNG, wall (median of 9)", median(cliWall));
    report("quandel-cli caricature --markers, 640x960 PNG, CPU (median of 9)", median(cliCpu));
    report("ImageMagick -distort Shepards, 11 points, wall (median of 9)", median(imWall));
    report("ImageMagick -distort Shepards, 11 points, CPU (median of 9)", median(imCpu));
    std::printf("%-60s %9.2f\n", "wall-time ratio quandel-cli / ImageMagick (median)", median(ratios));
    std::printf("%-60s %9.1f MiB\n", "quandel-cli peak memory (max RSS, median)", median(cliPeak));
    std::fflush(stdout);
}

#ifdef VELM_APP_PATH
// From the spawn to the app's own report that the home screen is shown.
void appStart()
{
    // Each run gets a fresh temporary directory as its data, config and cache home, so no state
    // carries over between runs.
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QTemporaryDir home;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard error is kept, through the pipe the loop below reads. Standard output goes
        // to /dev/null, and the child closes the read end it inherits.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // This list is the child's whole environment. Only HOME is copied from this process.
        QByteArrayList env = {"QT_QPA_PLATFORM=offscreen", "QUANDEL_STARTUP_TIME=1",
                              "XDG_DATA_HOME=" + QFile::encodeName(home.path()),
                              "XDG_CONFIG_HOME=" + QFile::encodeName(home.path()),
                              "XDG_CACHE_HOME=" + QFile::encodeName(home.path()), "HOME=" + qgetenv("HOME")};
        std::vector<char *> envp;
        for (QByteArray &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        QByteArray app = QByteArrayLiteral(VELM_APP_PATH);
        char *argv[] = {app.data(), nullptr};
        // The clock starts before the spawn, so the spawn's own cost is counted.
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (spawned != 0) {
            ::close(pipeFds[0]);
            return;
        }
        QByteArray seen;
        char buf[256];
        ssize_t n = 0;
        // The phrase is searched in all bytes read so far, so a match split across two reads is
        // still found. Reading stops at end of file or on an error.
        while (!seen.contains("home screen shown") && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
            seen.append(buf, n);
        // Timed as soon as the phrase is seen, before the kill and the wait, so shutdown is not
        // counted.
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(pipeFds[0]);
        // The app closed standard error without the phrase. The case stops and reports nothing.
        if (!seen.contains("home screen shown")) {
            std::printf("the app did not report its home screen\n");
            return;
        }
        times.push_back(ms);
    }
    report("app start until the home screen is shown, offscreen (median of 5)", median(times));
}

// A launch that only takes the home screen's picture and exits: the face model must not load.
void appScreenshot()
{
    // runProcess passes this process's own environment, so the variables are set here and put back
    // after the runs.
    QTemporaryDir home;
    const QByteArrayList names = {"QT_QPA_PLATFORM", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    QByteArrayList saved;
    for (const QByteArray &n : names)
        saved.append(qgetenv(n.constData()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char *n : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(n, QFile::encodeName(home.path()));
    const QStringList app = {QStringLiteral(VELM_APP_PATH), QStringLiteral("--screenshot"),
                             home.path() + QStringLiteral("/home.png")};
    std::vector<double> wall, cpu, peak;
    for (int i = 0; i < 5; ++i) {
        const Run r = runProcess(app);
        if (!r.ok) {
            std::printf("the app's --screenshot run failed\n");
            // Here break rather than return, so the environment is still restored.
            break;
        }
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peak.push_back(r.peakMiB);
    }
    // qgetenv returns a null array for a variable that was unset, which is unset again; a variable
    // that was set, even to an empty value, is restored to that value.
    for (int i = 0; i < names.size(); ++i) {
        if (saved.at(i).isNull())
            qunsetenv(names.at(i).constData());
        else
            qputenv(names.at(i).constData(), saved.at(i));
    }
    // Empty only when the first run failed.
    if (wall.empty())
        return;
    report("app launch to exit with --screenshot, wall (median of 5)", median(wall));
    report("app launch to exit with --screenshot, CPU (median of 5)", median(cpu));
    std::printf("%-60s %9.1f MiB\n", "app launch to exit with --screenshot, peak memory (median)", median(peak));
    std::fflush(stdout);
}
#endif

} // namespace

// main runs a case when its name contains the filter given on the command line.
VELM_BENCH("cli-vs-imagemagick", cliAgainstImageMagick);
#ifdef VELM_APP_PATH
VELM_BENCH("app-start", appStart);
VELM_BENCH("app-screenshot", appScreenshot);
#endif

} // namespace velm::bench
