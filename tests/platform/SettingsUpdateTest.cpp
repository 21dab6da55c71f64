// The read-change-write of one setting is whole across processes: runs side by side that each
// flip the mouth variant alternate it exactly.
#include "Log.h"
#include "Settings.h"

#include "TestEnvironment.h"
#include "Watchdog.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

using namespace velm;

TEST(SettingsUpdate, FlipsInProcessesSideBySideAreNeverLost)
{
    const QString file = test::tempDir() + QStringLiteral("/flips/quandel.conf");
    constexpr int kProcesses = 8, kFlips = 25;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < kProcesses; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(VELM_SETTINGS_DRIVER), {file, QString::number(kFlips)});
        runs.push_back(std::move(p));
    }
    int counts[2] = {0, 0};
    for (auto &p : runs) {
        ASSERT_TRUE(p->waitForFinished(60000)) << p->errorString().toStdString();
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines)
            if (line == "0" || line == "1")
                ++counts[line.toInt()];
    }
    // Every flip is seen by the next one, whichever process makes it: half of each.
    EXPECT_EQ(counts[0], kProcesses * kFlips / 2);
    EXPECT_EQ(counts[1], kProcesses * kFlips / 2);
    // The first flip stores 0, so after an even number of flips the last one stored 1.
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value(QStringLiteral("quandelTransformationVersion")).toInt(), 1);
}

// A settings file that is no regular file within the cap: a FIFO (which blocked the start for
// good) and a file larger than any the app writes (read whole by QSettings, then rewritten).
// Neither is opened: it stays as it was, the refusal is said once, and the run keeps its
// settings in memory.
TEST(SettingsUpdate, ASettingsFileThatIsNoRegularFileWithinTheCapIsLeftInPlace)
{
    const QString dir = test::tempDir();
    const QString fifo = dir + QStringLiteral("/fifo.conf");
    const QString huge = dir + QStringLiteral("/huge.conf");
    ASSERT_TRUE(test::makeFifo(fifo));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nquandelTransformationVersion=0\n");
        ASSERT_TRUE(f.resize(Settings::kMaxFileBytes + 1));
    }
    const QString installed = Settings::filePath();
    std::mutex linesMutex;
    QStringList lines;
    Log::setSink([&](const QString &line) {
        std::lock_guard lock(linesMutex);
        lines << line;
    });
    for (const QString &path : {fifo, huge}) {
        SCOPED_TRACE(path.toStdString());
        struct stat before {}, after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        Settings::setFilePath(path);
        QVariant stored, flipped;
        bool had = true;
        EXPECT_TRUE(test::endsWithoutBlocking(fifo, [&] {
            had = Settings::contains(QStringLiteral("quandelTransformationVersion"));
            Settings::setValue(QStringLiteral("lastDidBecomeActive"), 12.5);
            stored = Settings::value(QStringLiteral("lastDidBecomeActive"));
            flipped = Settings::update(QStringLiteral("quandelTransformationVersion"),
                                       [](const QVariant &v) { return QVariant(v.isValid() ? 1 - v.toInt() : 0); });
            Settings::sync();
        })) << "the settings blocked on the FIFO";
        EXPECT_FALSE(had) << "the file was read";
        EXPECT_EQ(stored.toDouble(), 12.5);
        EXPECT_EQ(flipped.toInt(), 0);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size) << "the file was rewritten";
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the file was rewritten";
        std::lock_guard lock(linesMutex);
        EXPECT_EQ(lines.filter(path).size(), 1) << "said once: " << lines.join(QLatin1Char('|')).toStdString();
        Settings::clear();
    }
    Log::setSink(nullptr);
    Settings::setFilePath(installed);
}
