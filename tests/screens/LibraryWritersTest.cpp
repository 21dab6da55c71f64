// Two processes saving into one library at the same moment (two windows of the app, each
// saving its caricatures) never take the same name: every save either acknowledged is there,
// whole, under a name of its own, holding its own photo, result and markers.
#include "LibraryManager.h"
#include "LibraryTestColours.h"
#include "PhotoName.h"
#include "PropertyList.h"

#include "TestEnvironment.h"

#include <QHash>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velm;

TEST(LibraryWriters, TwoProcessesSavingInTheSameMillisecondGetTwoNames)
{
    const QString documents = test::tempDir() + QStringLiteral("/data");
    const QString caches = test::tempDir() + QStringLiteral("/cache");
    // Both clocks stand still at the same moment, so every save of either asks for the same
    // name as the other's. Entry numbers of the two differ modulo 256, so their colours do too.
    constexpr int kSaves = 30;
    const int firsts[2] = {0, 128};
    QProcess drivers[2];
    for (int w = 0; w < 2; ++w)
        drivers[w].start(QStringLiteral(VELM_LIBRARY_DRIVER),
                         {documents, caches, QString::number(firsts[w]), QStringLiteral("--count"), QString::number(kSaves),
                          QStringLiteral("--clock"), QStringLiteral("400000000.25")});
    QHash<QString, int> writerOf, entryOf;
    for (int w = 0; w < 2; ++w) {
        ASSERT_TRUE(drivers[w].waitForFinished(120000)) << "writer " << w << " did not finish in 2 minutes";
        EXPECT_EQ(drivers[w].exitCode(), 0) << drivers[w].readAllStandardError().toStdString();
        const QByteArray output = drivers[w].readAllStandardOutput();
        EXPECT_TRUE(output.endsWith("done\n"));
        const QList<QByteArray> lines = output.split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3 || f[0] != "saved")
                continue;
            const QString name = QString::fromLatin1(f[1]);
            EXPECT_FALSE(writerOf.contains(name)) << name.toStdString() << " acknowledged twice";
            writerOf.insert(name, w);
            entryOf.insert(name, f[2].toInt());
        }
    }
    EXPECT_EQ(writerOf.size(), 2 * kSaves);

    LibraryManager &library = LibraryManager::sharedManager();
    library.setRoots(documents, caches);
    const QStringList listed = library.getPhotosList().value_or(QStringList());
    EXPECT_EQ(listed.size(), 2 * kSaves);
    for (auto it = entryOf.cbegin(); it != entryOf.cend(); ++it) {
        const QString &name = it.key();
        const int k = it.value();
        SCOPED_TRACE(name.toStdString() + " of writer " + std::to_string(writerOf.value(name)));
        EXPECT_TRUE(listed.contains(name + QStringLiteral(".png")));
        const QVariantMap meta = PropertyList::read(documents + QStringLiteral("/metadata/%1.plist").arg(name)).toMap();
        EXPECT_EQ(meta.value(QStringLiteral("eyeLPosX")).toInt(), k) << "another save's markers";
        EXPECT_EQ(meta.value(QStringLiteral("filterId")).toInt(), 2);
        EXPECT_TRUE(test::samePixels(library.getOriginalPhotoForName(name), test::solid(test::colourOf(k, 0))))
            << "another save's photo";
        EXPECT_TRUE(test::samePixels(library.getOldPhotoForName(name), test::solid(test::colourOf(k, 2)))) << "another save's result";
    }
}
