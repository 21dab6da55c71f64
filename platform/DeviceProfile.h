#pragma once
// The device facts that the phone platform would report: interface idiom, screen size in
// points, screen scale. One profile is current for the process; it is set on the main thread
// at start-up (or by a test) and copied into any worker that needs it.
#include <QSizeF>
#include <QString>
#include <optional>

namespace velm {

enum class Idiom { Phone = 0, Tablet = 1 };

struct DeviceProfile {
    // std::nullopt: the device does not answer the idiom question (counts as a phone).
    std::optional<Idiom> idiom = Idiom::Phone;
    QSizeF screenPoints{320, 480};
    // std::nullopt: the screen does not answer the scale question (scale 1.0).
    std::optional<double> scale = 2.0;
    QString hardwareModel = QStringLiteral("desktop");

    bool isTablet() const { return idiom && *idiom == Idiom::Tablet; }
    bool isPhone() const { return !isTablet(); }
    double screenScale() const { return scale ? *scale : 1.0; }
    // A phone taller than 480 points.
    bool haveLongScreen() const { return isPhone() && screenPoints.height() > 480.0; }

    static DeviceProfile phone();      // 320 x 480 points, scale 2
    static DeviceProfile phoneLong();  // 320 x 568 points, scale 2
    static DeviceProfile tablet();     // 768 x 1024 points, scale 1
    // "phone", "phone-long" or "tablet", with an optional scale override (0: keep the preset).
    // Returns std::nullopt for an unknown name.
    static std::optional<DeviceProfile> fromName(const QString &name, double scale = 0);

    // The process-wide profile. Read and written on the main thread only; workers get a copy.
    static const DeviceProfile &current();
    static void setCurrent(const DeviceProfile &profile);
};

} // namespace velm
