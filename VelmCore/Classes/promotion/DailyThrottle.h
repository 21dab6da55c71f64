#pragma once
// The once-a-day download rule shared by the promotion downloads: a time in the settings file
// (seconds since 1 January 2001), stored when a download starts; a new download is due when
// the current time exceeds the stored time by more than 86400 seconds. A stored time up to a
// day ahead of the clock still defers; one further ahead (a clock that was wrong, a hand-edited
// file) counts as due, so it cannot block downloads for years.
//
//   DailyThrottle throttle(QStringLiteral("lastAppListUpload"));
//   if (throttle.isDue()) { start(); throttle.markStarted(); }
//
// The clock is Clock::current() (tests install a FakeClock).
// Thread safety: main thread (reads and writes the settings file).
#include <QString>

namespace velm {

class DailyThrottle {
public:
    static constexpr double kInterval = 86400.0;

    explicit DailyThrottle(QString key) : m_key(std::move(key)) {}

    // Whether a download is due now (the key absent counts as time 0).
    bool isDue() const;
    // Stores the current time under the key and writes the settings file.
    void markStarted() const;
    // The pure rule: due when now - stored > 86400, or stored - now > 86400.
    static bool isDue(double stored, double now);

    const QString &key() const { return m_key; }

private:
    QString m_key;
};

} // namespace velm
