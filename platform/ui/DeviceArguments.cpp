/*
 * Reads the --device and --scale options from an argument list, removing them as it goes, checks
 * their values and builds a DeviceProfile through DeviceProfile::fromName.
 */
#include "DeviceArguments.h"

namespace velm::ui {

namespace {
// Finds "--name VALUE" or "--name=VALUE"; removes it from args. Returns false when the option
// is there without a value.
bool takeOption(QStringList &args, const QString &name, QString *value, bool *found)
{
    *found = false;
    // Starts at 1 so the program name is never read as an option; only the first occurrence is
    // read and removed.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == name) {
            *found = true;
            if (i + 1 >= args.size())
                return false;
            *value = args[i + 1];
            args.remove(i, 2);
            return true;
        }
        if (args[i].startsWith(name + QLatin1Char('='))) {
            *found = true;
            *value = args[i].mid(name.size() + 1);
            args.removeAt(i);
            return true;
        }
    }
    // Also returned when the option is absent; *found tells the two cases apart.
    return true;
}
} // namespace

std::optional<DeviceProfile> DeviceArguments::take(QStringList &args, QString *error)
{
    QString device = QStringLiteral("phone");
    QString scaleText;
    bool found = false;
    if (!takeOption(args, QStringLiteral("--device"), &device, &found)) {
        *error = QStringLiteral("--device needs a value: phone, phone-long or tablet");
        return std::nullopt;
    }
    if (!takeOption(args, QStringLiteral("--scale"), &scaleText, &found)) {
        *error = QStringLiteral("--scale needs a value");
        return std::nullopt;
    }
    // A scale of 0 goes to fromName when --scale is absent.
    double scale = 0;
    if (found) {
        bool ok = false;
        scale = scaleText.toDouble(&ok);
        // The negated range test also rejects NaN, which fails both comparisons: "2.5" passes,
        // while "0.5" and "5" do not.
        if (!ok || !(scale >= 1.0 && scale <= 4.0)) {
            *error = QStringLiteral("--scale must be a number from 1 to 4, not \"%1\"").arg(scaleText);
            return std::nullopt;
        }
    }
    auto profile = DeviceProfile::fromName(device, scale);
    if (!profile) {
        *error = QStringLiteral("unknown device \"%1\" (phone, phone-long or tablet)").arg(device);
        return std::nullopt;
    }
    return profile;
}

} // namespace velm::ui
