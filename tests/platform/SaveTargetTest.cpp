// An atomic save renames its temporary file over the target: only a regular file, or nothing,
// may be replaced; any other file is refused and left as it was.
#include "PngWriter.h"
#include "SaveTarget.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velm;

namespace {

// Uses lstat, not stat, so the path itself is checked: a symbolic link to a FIFO does not count as
// a FIFO here.
bool isFifo(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// Each row names a path and whether an atomic save may rename over it; every refusal must also
// give a non-empty error that fits on one line.
TEST(SaveTarget, OnlyARegularFileOrNothingMayBeReplaced)
{
    const QString dir = test::tempDir();
    const QString regular = dir + QStringLiteral("/regular.png");
    QFile f(regular);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QString link = dir + QStringLiteral("/link.png");
    // QFile::link will not overwrite an existing entry, so a link left by an earlier run is
    // removed first.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(regular, link));
    const QString dangling = dir + QStringLiteral("/dangling.png");
    // The link's target sits in a folder that does not exist, so the link dangles.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/missing/nothing.png"), dangling));
    const QString fifo = dir + QStringLiteral("/fifo.png");
    QFile::remove(fifo);
    // mkfifo fails if the name already exists, hence the removal just above.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir + QStringLiteral("/folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));

    // A path that does not exist yet counts as replaceable, and so does a link to a regular file.
    // A dangling link, a FIFO, a folder, a device and an empty path do not.
    const struct {
        QString path;
        bool replaceable;
    } rows[] = {
        {dir + QStringLiteral("/new.png"), true},
        {regular, true},
        {link, true},
        {dangling, false},
        {fifo, false},
        {folder, false},
        {QStringLiteral("/dev/null"), false},
        {QString(), false},
    };
    for (const auto &r : rows) {
        QString error;
        EXPECT_EQ(SaveTarget::isReplaceable(r.path, &error), r.replaceable) << r.path.toStdString();
        if (!r.replaceable) {
            EXPECT_FALSE(error.isEmpty()) << r.path.toStdString();
            // The error must stay on a single line.
            EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << r.path.toStdString();
        }
    }
}

TEST(SaveTarget, APngSaveLeavesAFifoAFolderOrADanglingLinkAsItWas)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    const QString fifo = test::tempDir() + QStringLiteral("/save-fifo.png");
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = test::tempDir() + QStringLiteral("/save-folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));

    QString error;
    EXPECT_FALSE(PngWriter::save(image, fifo, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("FIFO"))) << error.toStdString();
    // The FIFO must still be a FIFO: the temporary file was not renamed over it.
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_FALSE(PngWriter::save(image, folder, &error));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A link to nothing: neither the link nor the file it names is written.
    const QString pointedAt = test::tempDir() + QStringLiteral("/save-elsewhere.png");
    const QString dangling = test::tempDir() + QStringLiteral("/save-dangling.png");
    ASSERT_TRUE(QFile::link(pointedAt, dangling));
    EXPECT_FALSE(PngWriter::save(image, dangling, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
    // Nothing is created at the place the dangling link names.
    EXPECT_FALSE(QFileInfo::exists(pointedAt));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());

    const QString plain = test::tempDir() + QStringLiteral("/save-plain.png");
    ASSERT_TRUE(PngWriter::save(image, plain, &error)) << error.toStdString();
    // Reading one pixel back checks that the plain save wrote a decodable PNG with the red fill.
    EXPECT_EQ(QImage(plain).pixel(1, 1), QColor(Qt::red).rgb());
}
