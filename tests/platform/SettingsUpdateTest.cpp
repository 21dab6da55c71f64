// The read-change-write of one setting is whole across processes: runs side by side that each
// flip the mouth variant alternate it exactly.
#include "Settings.h"

#include "TestEnvironment.h"

#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>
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
