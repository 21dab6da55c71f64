// Draws every registered artwork image into the bundle folder given as the only argument.
#include "Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

namespace velm::artwork {
// A function-local static, so the painters registered from other files' static initializers find
// the vector already built, whatever order those files initialize in.
std::vector<Painter> &registry()
{
    static std::vector<Painter> painters;
    return painters;
}
} // namespace velm::artwork

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, so the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for painted text
    if (argc != 2) {
        std::fprintf(stderr, "usage: velm-artwork BUNDLE_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    int failures = 0;
    for (const auto &p : velm::artwork::registry()) {
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
        // untouched.
        QSaveFile file(dir + QLatin1Char('/') + p.fileName);
        // Entries that carry data are written as raw bytes and never painted.
        if (p.data) {
            if (!file.open(QIODevice::WriteOnly) || file.write(p.data()) < 0 || !file.commit()) {
                std::fprintf(stderr, "velm-artwork: cannot write %s\n", qPrintable(p.fileName));
                ++failures;
            }
            continue;
        }
        const QImage img = p.paint();
        // A name ending ".jpg" is saved as JPG at quality 90; any other name is saved as PNG at
        // default compression (-1).
        const QByteArray fmt = p.fileName.endsWith(QLatin1String(".jpg")) ? "JPG" : "PNG";
        if (img.isNull() || !file.open(QIODevice::WriteOnly) || !img.save(&file, fmt.constData(), fmt == "JPG" ? 90 : -1)
            || !file.commit()) {
            std::fprintf(stderr, "velm-artwork: cannot write %s\n", qPrintable(p.fileName));
            ++failures;
        }
    }
    // Every entry is tried before returning; 1 means at least one failed, and 2 is kept for bad
    // usage.
    return failures ? 1 : 0;
}
