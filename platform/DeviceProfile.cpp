/*
 * Holds the named device profiles and one process-wide current profile, a function-local static
 * that starts as the phone profile; setCurrent overwrites it in place, so references returned by
 * current see the change.
 */
#include "DeviceProfile.h"

namespace velm {

namespace {
DeviceProfile &currentProfile()
{
    static DeviceProfile profile = DeviceProfile::phone();
    return profile;
}
} // namespace

DeviceProfile DeviceProfile::phone()
{
    return DeviceProfile{};
}

DeviceProfile DeviceProfile::phoneLong()
{
    DeviceProfile p;
    p.screenPoints = QSizeF(320, 568);
    return p;
}

DeviceProfile DeviceProfile::tablet()
{
    DeviceProfile p;
    p.idiom = Idiom::Tablet;
    p.screenPoints = QSizeF(768, 1024);
    p.scale = 1.0;
    return p;
}

// Only "phone", "phone-long" and "tablet" are known, any other name gives nullopt; a scale of 0,
// negative or NaN keeps the profile's own scale.
std::optional<DeviceProfile> DeviceProfile::fromName(const QString &name, double scale)
{
    std::optional<DeviceProfile> p;
    if (name == QLatin1String("phone"))
        p = phone();
    else if (name == QLatin1String("phone-long"))
        p = phoneLong();
    else if (name == QLatin1String("tablet"))
        p = tablet();
    if (p && scale > 0)
        p->scale = scale;
    return p;
}

const DeviceProfile &DeviceProfile::current()
{
    return currentProfile();
}

void DeviceProfile::setCurrent(const DeviceProfile &profile)
{
    currentProfile() = profile;
}

} // namespace velm
