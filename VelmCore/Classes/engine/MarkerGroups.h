#pragma once
// The marker groups a markers screen shows, by name: "eyes", "mouth", "chin", "ears",
// "eyebrows", "nose". The order of the names does not matter and unknown names are ignored.
//
// Thread safety: a plain value.
#include <QStringList>

namespace velm {

struct MarkerGroups {
    bool eyes = false, mouth = false, chin = false, ears = false, eyebrows = false, nose = false;

    static MarkerGroups fromNames(const QStringList &names)
    {
        MarkerGroups g;
        g.eyes = names.contains(QLatin1String("eyes"));
        g.mouth = names.contains(QLatin1String("mouth"));
        g.chin = names.contains(QLatin1String("chin"));
        g.ears = names.contains(QLatin1String("ears"));
        g.eyebrows = names.contains(QLatin1String("eyebrows"));
        g.nose = names.contains(QLatin1String("nose"));
        return g;
    }
    // The product's groups: eyes, mouth and chin.
    static QStringList productNames()
    {
        return {QStringLiteral("eyes"), QStringLiteral("mouth"), QStringLiteral("chin")};
    }
};

} // namespace velm
