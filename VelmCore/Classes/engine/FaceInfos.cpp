/*
 * Moves the four face markers (left eye, right eye, mouth, chin) between a photo state, a
 * key-value dictionary and a FaceAnalyzer's original positions, and loads such a dictionary from a
 * property list in the bundle. The kKeys table pairs each marker's two dictionary keys with a
 * pointer to the analyzer member it fills, so read walks the table instead of naming each point,
 * while fromState writes the same keys by hand.
 */
#include "FaceInfos.h"

#include "Bundle.h"
#include "PhotoState.h"
#include "PropertyList.h"

#include <cmath>

namespace velm {

namespace {

// A marker's two key names and the FaceAnalyzer member that read assigns through analyzer->*point.
struct Key {
    const char *x, *y;
    QPointF FaceAnalyzer::*point;
};

const Key kKeys[] = {
    {"eyeLPosX", "eyeLPosY", &FaceAnalyzer::originalEyeLPos},
    {"eyeRPosX", "eyeRPosY", &FaceAnalyzer::originalEyeRPos},
    {"mouthPosX", "mouthPosY", &FaceAnalyzer::originalMouthPos},
    {"chinPosX", "chinPosY", &FaceAnalyzer::originalChinPos},
};

} // namespace

QVariantMap FaceInfos::fromState(const PhotoState &s)
{
    auto put = [](QVariantMap &m, const char *x, const char *y, QPointF p) {
        m.insert(QLatin1String(x), p.x());
        m.insert(QLatin1String(y), p.y());
    };
    QVariantMap m;
    put(m, "eyeLPosX", "eyeLPosY", s.eyeLPos);
    put(m, "eyeRPosX", "eyeRPosY", s.eyeRPos);
    put(m, "mouthPosX", "mouthPosY", s.mouthPos);
    put(m, "chinPosX", "chinPosY", s.chinPos);
    return m;
}

bool FaceInfos::read(const QVariantMap &infos, FaceAnalyzer *analyzer, QString *error)
{
    for (const Key &k : kKeys) {
        double v[2] = {0, 0};
        const char *names[2] = {k.x, k.y};
        for (int i = 0; i < 2; ++i) {
            const QVariant value = infos.value(QLatin1String(names[i]));
            bool ok = false;
            v[i] = value.toDouble(&ok);
            if (!value.isValid() || !ok || !std::isfinite(v[i])) {
                *error = QStringLiteral("the face position \"%1\" is missing or not a number").arg(QLatin1String(names[i]));
                return false;
            }
        }
        // Positions are read with their single-precision value.
        analyzer->*k.point = QPointF(double(float(v[0])), double(float(v[1])));
    }
    return true;
}

QVariantMap FaceInfos::fromPropertyList(const QString &name, QString *error)
{
    const QString path = Bundle::path(name);
    if (path.isEmpty()) {
        *error = QStringLiteral("the bundle has no %1").arg(name);
        return {};
    }
    QString why;
    const QVariant root = PropertyList::read(path, &why);
    if (root.typeId() != QMetaType::QVariantMap) {
        *error = QStringLiteral("%1: %2").arg(name, why.isEmpty() ? QStringLiteral("not a dictionary") : why);
        return {};
    }
    return root.toMap();
}

} // namespace velm
