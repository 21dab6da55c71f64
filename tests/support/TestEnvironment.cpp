#include "TestEnvironment.h"

#include "Settings.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace velm::test {

namespace {
std::shared_ptr<ManualDispatcher> g_dispatcher;
}

void installTestEnvironment()
{
    g_dispatcher = std::make_shared<ManualDispatcher>();
    MainThread::setDispatcher(g_dispatcher);
    Settings::setFilePath(tempDir() + QStringLiteral("/settings.conf"));
}

std::shared_ptr<ManualDispatcher> dispatcher()
{
    return g_dispatcher;
}

QString dataPath(const QString &name)
{
    return QStringLiteral(VELM_TEST_DATA_DIR) + QLatin1Char('/') + name;
}

namespace {

// The temporary folders made by this process, removed when it exits (a forked child that
// exits leaves its parent's alone).
struct MadeFolders {
    std::mutex mutex;
    std::vector<std::string> paths;
    pid_t owner = ::getpid();
};

MadeFolders &madeFolders()
{
    static auto *folders = new MadeFolders;  // read by the exit handler, never destroyed
    return *folders;
}

void removeMadeFolders()
{
    MadeFolders &folders = madeFolders();
    std::lock_guard lock(folders.mutex);
    if (::getpid() != folders.owner)
        return;
    for (const std::string &path : folders.paths) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

} // namespace

QString tempDir()
{
    // Removed by a plain exit handler rather than QTemporaryDir's destructor, which would run
    // after Qt's teardown; the folder lives under the system's temporary location.
    QTemporaryDir dir;
    // A test given no folder would write where the path leads: into the real bundle, say.
    if (!dir.isValid())
        qFatal("cannot make a temporary folder: %s", qPrintable(dir.errorString()));
    dir.setAutoRemove(false);
    MadeFolders &folders = madeFolders();
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(removeMadeFolders); });
    std::lock_guard lock(folders.mutex);
    folders.paths.push_back(QFile::encodeName(dir.path()).toStdString());
    return dir.path();
}

ChannelMeans regionMean(const QImage &image, const QRect &rect)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRect r = rect.intersected(img.rect());
    ChannelMeans m;
    if (r.isEmpty())
        return m;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            m.r += qRed(p);
            m.g += qGreen(p);
            m.b += qBlue(p);
            m.a += qAlpha(p);
        }
    }
    const double n = double(r.width()) * r.height();
    m.r /= n;
    m.g /= n;
    m.b /= n;
    m.a /= n;
    return m;
}

double meanAbsDifference(const QImage &a, const QImage &b, const QRect &rect)
{
    if (a.size() != b.size())
        return 1e9;
    const QImage ia = a.convertToFormat(QImage::Format_ARGB32);
    const QImage ib = b.convertToFormat(QImage::Format_ARGB32);
    const QRect r = rect.isNull() ? ia.rect() : rect.intersected(ia.rect());
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = ia.pixel(x, y), q = ib.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * r.width() * r.height());
}

bool samePixels(const Image &stored, const QImage &expected)
{
    return !stored.isNull()
           && meanAbsDifference(stored.bitmap().convertToFormat(QImage::Format_RGB32),
                                expected.convertToFormat(QImage::Format_RGB32))
                  == 0.0;
}

} // namespace velm::test
