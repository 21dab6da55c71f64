#pragma once
// The device profile chosen on the command line, so that every layout can be run on every
// profile: "--device phone|phone-long|tablet" and "--scale S" (also "--device=tablet").
//
// Thread safety: pure function.
#include "DeviceProfile.h"

#include <QStringList>
#include <optional>

namespace velm::ui {

class DeviceArguments {
public:
    // Reads and removes the two options from args (args[0], the program, is kept). Without
    // them the profile is the phone's. Returns std::nullopt and sets *error for an unknown
    // device, a missing value, or a scale that is not a number between 1 and 4.
    static std::optional<DeviceProfile> take(QStringList &args, QString *error);
};

} // namespace velm::ui
