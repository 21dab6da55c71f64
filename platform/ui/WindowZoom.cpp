/*
 * Picks the desktop window's whole-number zoom and hands it to Qt through QT_SCALE_FACTOR before
 * the application object exists. take reads a manual "--zoom" from the arguments; without one,
 * applyBeforeApplication measures the primary screen with a short-lived QGuiApplication and calls
 * zoomFor. applicationMade must follow once the real application is made, taking out again only a
 * factor this code set.
 */
#include "WindowZoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <vector>

namespace velm::ui {

namespace {
// Tracks whether QT_SCALE_FACTOR came from this code, so applicationMade never removes one the
// user set.
bool g_factorSet = false;
}

int WindowZoom::zoomFor(double pointsHeight, double availableHeight)
{
    // The negated comparisons also catch NaN, for which every comparison is false.
    if (!(pointsHeight > 0) || !(availableHeight > 0))
        return 1;
    const double room = kScreenShare * availableHeight;
    int zoom = 1;
    // With 480 points and 1045 available, room is 961.4: 2 * 480 = 960 fits, 3 * 480 = 1440 does
    // not, so the zoom is 2.
    while (zoom < kMaxZoom && (zoom + 1) * pointsHeight <= room)
        ++zoom;
    return zoom;
}

std::optional<int> WindowZoom::take(QStringList &args, QString *error)
{
    const QString name = QStringLiteral("--zoom");
    // Starts at 1 to skip the program name; only the first "--zoom" is read and removed.
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString value;
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("--zoom needs a value");
                return 0;
            }
            // The word after "--zoom" is always taken as its value, even when it is another
            // option.
            value = args[i + 1];
            args.remove(i, 2);
        } else if (args[i].startsWith(name + QLatin1Char('='))) {
            value = args[i].mid(name.size() + 1);
            args.removeAt(i);
        } else {
            continue;
        }
        bool ok = false;
        const int zoom = value.toInt(&ok);
        if (!ok || zoom < 1 || zoom > kMaxZoom) {
            *error = QStringLiteral("--zoom must be a whole number from 1 to %1, not \"%2\"").arg(kMaxZoom).arg(value);
            return 0;
        }
        return zoom;
    }
    return std::nullopt;
}

int WindowZoom::applyBeforeApplication(int argc, char **argv, const QSizeF &screenPoints, std::optional<int> zoom)
{
    // A factor the user set is kept and the window opens at zoom 1 on top of it.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return 1;
    if (!zoom) {
        // The probe may take Qt's own options out of its argument list: it gets a copy.
        std::vector<QByteArray> copies;
        // The char pointers point into the copies, which must outlive the probe; the list ends
        // with a null pointer as argv does.
        std::vector<char *> probeArgv;
        for (int i = 0; i < argc; ++i)
            copies.emplace_back(argv[i]);
        for (QByteArray &c : copies)
            probeArgv.push_back(c.data());
        probeArgv.push_back(nullptr);
        int probeArgc = argc;
        double available = 0;
        {
            // The probe's scope closes before the real application is made, since Qt allows one
            // application object at a time.
            QGuiApplication probe(probeArgc, probeArgv.data());
            if (const QScreen *screen = QGuiApplication::primaryScreen())
                available = screen->availableGeometry().height();
        }
        zoom = zoomFor(screenPoints.height(), available);
    }
    // At zoom 1 nothing is set, so the environment is left as it was.
    if (*zoom > 1) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*zoom));
        g_factorSet = true;
    }
    return *zoom;
}

void WindowZoom::applicationMade()
{
    if (g_factorSet)
        qunsetenv("QT_SCALE_FACTOR");
    g_factorSet = false;
}

} // namespace velm::ui
