// The command line as a user runs it, in its own process: a hostile photo gives exactly one
// line on standard error (the decoders' own complaints stay out of it) and never hangs.
#include "TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velm;

namespace {

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = test::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray encoded(const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImage(test::dataPath(QStringLiteral("astronaut.png"))).save(&buffer, format));
    return bytes;
}

// A little-endian TIFF of 16 x 16 pixels whose directory has no strips: libtiff complains of
// each missing field.
QByteArray tiffWithoutStrips()
{
    QByteArray b(8 + 2 + 2 * 12 + 4, '\0');
    const char header[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
    std::copy(header, header + sizeof header, b.data());
    for (int i = 0; i < 2; ++i) {
        char *e = b.data() + 10 + 12 * i;
        e[0] = char(i); // tags 256 and 257
        e[1] = 1;
        e[2] = 3;       // SHORT
        e[4] = 1;       // one value
        e[8] = 16;
    }
    return b;
}

} // namespace

TEST(CliProcess, AHostilePhotoGivesOneErrorLine)
{
    const QString out = test::tempDir() + QStringLiteral("/out.png");
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray png = encoded("PNG");
    QByteArray badCrc = png;
    badCrc[png.size() / 2] = char(badCrc[png.size() / 2] ^ 0x55);
    const QString fifo = test::tempDir() + QStringLiteral("/cli-fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Row {
        const char *what;
        QString photo;
    };
    const Row rows[] = {
        {"JPEG cut in half", writeFile(QStringLiteral("half.jpg"), jpeg.left(jpeg.size() / 2))},
        {"JPEG without its end marker", writeFile(QStringLiteral("no-end.jpg"), jpeg.left(jpeg.size() - 2))},
        {"PNG cut in half", writeFile(QStringLiteral("half.png"), png.left(png.size() / 2))},
        {"PNG with a damaged chunk", writeFile(QStringLiteral("damaged.png"), badCrc)},
        {"TIFF without its strips", writeFile(QStringLiteral("no-strips.tif"), tiffWithoutStrips())},
        {"MNG named .png", test::dataPath(QStringLiteral("mng-12000x12000-named.png"))},
        {"FIFO", fifo},
        {"directory", test::tempDir()},
    };
    for (const Row &r : rows) {
        QProcess cli;
        cli.start(QStringLiteral(VELM_CLI_PATH),
                  {QStringLiteral("caricature"), r.photo, QStringLiteral("--markers"),
                   test::dataPath(QStringLiteral("astronaut-markers.json")), QStringLiteral("-o"), out});
        if (!cli.waitForFinished(30000)) {
            cli.kill();
            cli.waitForFinished();
            ADD_FAILURE() << r.what << ": the command did not end";
            continue;
        }
        EXPECT_NE(cli.exitCode(), 0) << r.what;
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << r.what << ":\n" << err.toStdString();
        EXPECT_TRUE(err.startsWith(QLatin1String("quandel-cli: "))) << r.what << ":\n" << err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}
