/*
 * Loads the command line's marker file into the marker points of a PhotoState. read fetches the
 * bytes under a size cap and hands them to parse. parse checks the JSON against a table of marker
 * fields and writes the result only when every field passes.
 */
#include "MarkerFile.h"

#include "RegularFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace velm {

bool MarkerFile::read(const QString &path, QSizeF photoSize, PhotoState *state, QString *error)
{
    // A marker file is a few hundred bytes; read as photos are (a regular file only, its size
    // checked before it is read), so a FIFO cannot hang the command nor a device grow it.
    QByteArray bytes;
    QString why;
    // The cap is 1024 * 1024 bytes; the reason RegularFile gives is carried into the one-line
    // error.
    if (!RegularFile::read(path, 1024 * 1024, &bytes, &why)) {
        *error = QStringLiteral("cannot read marker file %1: %2").arg(path, why);
        return false;
    }
    return parse(bytes, photoSize, state, error);
}

bool MarkerFile::parse(const QByteArray &json, QSizeF photoSize, PhotoState *state, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // A syntax error reports Qt's message; valid JSON that is not an object, such as a top-level
    // array, gets its own message.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("malformed marker file: %1")
                     .arg(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                        : QStringLiteral("not a JSON object"));
        return false;
    }
    const QJsonObject obj = doc.object();
    struct Field {
        const char *key;
        QPointF PhotoState::*member;
        bool required;
    };
    // Each entry links a key to the PhotoState member it fills through a pointer-to-member, so one
    // loop handles all nine markers; the first four entries are required.
    static const Field fields[] = {
        {"eyeLPos", &PhotoState::eyeLPos, true},         {"eyeRPos", &PhotoState::eyeRPos, true},
        {"mouthPos", &PhotoState::mouthPos, true},       {"chinPos", &PhotoState::chinPos, true},
        {"earLPos", &PhotoState::earLPos, false},        {"earRPos", &PhotoState::earRPos, false},
        {"eyebrowLPos", &PhotoState::eyebrowLPos, false}, {"eyebrowRPos", &PhotoState::eyebrowRPos, false},
        {"nosePos", &PhotoState::nosePos, false},
    };
    // Working on a copy means a failure part way through leaves *state as it was.
    PhotoState result = *state;
    for (const Field &f : fields) {
        const QString key = QLatin1String(f.key);
        if (!obj.contains(key)) {
            if (f.required) {
                *error = QStringLiteral("marker file lacks \"%1\"").arg(key);
                return false;
            }
            // An absent optional marker is reset to a null point, which clears any value the state
            // already held.
            result.*f.member = QPointF();
            continue;
        }
        const QJsonArray pair = obj.value(key).toArray();
        if (pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble()) {
            *error = QStringLiteral("marker \"%1\" must be an [x, y] pair of numbers").arg(key);
            return false;
        }
        const double x = pair.at(0).toDouble(), y = pair.at(1).toDouble();
        // Bounds are inclusive: on an 800 x 600 photo, (800, 600) passes and (800.5, 0) fails. The
        // isfinite test keeps out NaN, which would otherwise slip past every comparison.
        if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > photoSize.width()
            || y > photoSize.height()) {
            *error = QStringLiteral("marker \"%1\" (%2, %3) lies outside the %4 x %5 photo")
                         .arg(key)
                         .arg(x)
                         .arg(y)
                         .arg(photoSize.width())
                         .arg(photoSize.height());
            return false;
        }
        result.*f.member = QPointF(x, y);
    }
    *state = result;
    return true;
}

} // namespace velm
