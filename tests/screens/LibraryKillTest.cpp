// A process killed at random moments while it saves and updates photos never leaves a half
// entry listed, a result that disagrees with its metadata, or stray files; every save and
// update it acknowledged is there.
#include "LibraryManager.h"
#include "LibraryRecovery.h"
#include "LibraryTestColours.h"
#include "PhotoName.h"
#include "PropertyList.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace velm;

TEST(LibraryKill, KilledSavesLeaveOnlyWholeEntries)
{
    const QString documents = test::tempDir() + QStringLiteral("/killed/data");
    const QString caches = test::tempDir() + QStringLiteral("/killed/cache");
    QHash<QString, int> savedK;      // acknowledged entries and their number
    QHash<QString, int> updatedTo;   // the last acknowledged update of each
    auto take = [&](const QByteArray &output) {
        const QList<QByteArray> lines = output.split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3)
                continue;
            if (f[0] == "saved")
                savedK.insert(QString::fromLatin1(f[1]), f[2].toInt());
            else if (f[0] == "updated")
                updatedTo.insert(QString::fromLatin1(f[1]), f[2].toInt());
        }
    };
    using Clock = std::chrono::steady_clock;
    // Waits until the driver has acknowledged its first save (its start-up is not what is
    // tested) and keeps what it printed.
    auto firstSave = [](QProcess &driver, QByteArray *output) {
        while (!output->contains("saved") && driver.waitForReadyRead(20000))
            *output += driver.readAllStandardOutput();
        return output->contains("saved");
    };

    // A first run measures how long one save and its two updates take here, so that the kills
    // spread over the whole cycle whatever the speed of the disk.
    double cycleMs = 0;
    {
        QProcess driver;
        driver.start(QStringLiteral(VELM_LIBRARY_DRIVER), {documents, caches, QStringLiteral("100000")});
        QByteArray output;
        ASSERT_TRUE(firstSave(driver, &output)) << driver.readAllStandardError().toStdString();
        const auto start = Clock::now();
        while (output.count("saved") < 2 && driver.waitForReadyRead(20000))
            output += driver.readAllStandardOutput();
        cycleMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        driver.kill();
        driver.waitForFinished();
        take(output + driver.readAllStandardOutput());
    }

    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> moment(0.0, cycleMs);
    constexpr int kKills = 24;
    for (int run = 0; run < kKills; ++run) {
        QProcess driver;
        driver.start(QStringLiteral(VELM_LIBRARY_DRIVER), {documents, caches, QString::number(run * 1000)});
        QByteArray output;
        ASSERT_TRUE(firstSave(driver, &output)) << driver.readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(moment(random)));
        driver.kill(); // SIGKILL
        driver.waitForFinished();
        take(output + driver.readAllStandardOutput());
    }

    // This process's first use of the library is a start after the last kill.
    LibraryManager &library = LibraryManager::sharedManager();
    library.setRoots(documents, caches);
    const QStringList listed = library.getPhotosList().value_or(QStringList());
    std::printf("%d kills over a %.0f ms cycle: %lld entries acknowledged, %lld listed\n", kKills, cycleMs,
                qint64(savedK.size()), qint64(listed.size()));
    ASSERT_FALSE(savedK.isEmpty()) << "the driver never finished a save: kills came too early";

    for (auto it = savedK.cbegin(); it != savedK.cend(); ++it)
        EXPECT_TRUE(listed.contains(it.key() + QStringLiteral(".png"))) << "acknowledged entry lost: " << it.key().toStdString();
    for (const QString &file : listed) {
        const QString name = PhotoName::fromFileName(file);
        SCOPED_TRACE(name.toStdString());
        const QVariantMap meta = PropertyList::read(documents + QStringLiteral("/metadata/%1.plist").arg(name)).toMap();
        ASSERT_FALSE(meta.isEmpty()) << "listed without metadata";
        const int k = meta.value(QStringLiteral("eyeLPosX")).toInt();
        const int u = meta.value(QStringLiteral("filterId")).toInt();
        EXPECT_TRUE(test::samePixels(library.getOriginalPhotoForName(name), test::solid(test::colourOf(k, 0))));
        const QImage result = u == 0 ? test::solid(test::colourOf(k, 0)).mirrored() : test::solid(test::colourOf(k, u));
        EXPECT_TRUE(test::samePixels(library.getOldPhotoForName(name), result)) << "result and metadata (update " << u << ") disagree";
        EXPECT_FALSE(library.getOriginalThumbnailForName(name).isNull());
        EXPECT_FALSE(library.getOldThumbnailForName(name).isNull());
        EXPECT_GE(u, updatedTo.value(name, 0)) << "acknowledged update lost";
    }

    // Nothing else is left: no temporary files, journals, or files of entries never listed.
    QDirIterator files(documents, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        if (info.fileName() == QLatin1String(".lock"))
            continue;
        EXPECT_FALSE(LibraryRecovery::isTemporaryFileName(info.fileName())) << info.filePath().toStdString();
        EXPECT_NE(info.dir().dirName(), QStringLiteral("journal")) << info.filePath().toStdString();
        QString owner = info.completeBaseName();
        owner.remove(QStringLiteral("-normal")).remove(QStringLiteral("-old"));
        EXPECT_TRUE(listed.contains(owner + QStringLiteral(".png"))) << "stray " << info.filePath().toStdString();
    }
}
