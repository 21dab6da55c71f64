#pragma once
// User defaults: one settings file for the process, read and written through QSettings.
// Times are stored as seconds since 1 January 2001, in double precision.
//
// The file is looked at before QSettings opens it: anything but a regular file of at most
// kMaxFileBytes (a FIFO that would block the start, a device or a huge file that would be read
// whole) is left in place, said once on standard error, and the settings of the run are kept
// in memory instead.
//
// Thread safety: every call makes its own QSettings object, which Qt keeps coherent across
// threads of one process; the file path is set once at start-up (or by a test).
#include <QString>
#include <QVariant>
#include <functional>

namespace velm {

class Settings {
public:
    // The largest settings file read: the app writes a few kilobytes of flags, times, counters
    // and addresses.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    // The settings file; by default quandel.conf in the user's configuration folder.
    static void setFilePath(const QString &path);
    static QString filePath();

    static bool contains(const QString &key);
    static QVariant value(const QString &key, const QVariant &fallback = {});
    static void setValue(const QString &key, const QVariant &value);
    static void remove(const QString &key);
    // Reads one value, changes it and writes it back under an exclusive lock that every process
    // using the settings file takes for this step ("<file>.update-lock", flock), so runs side
    // by side never lose a change. change receives the stored value (invalid when absent) and
    // returns the one to store; the stored value is returned. Any thread.
    static QVariant update(const QString &key, const std::function<QVariant(const QVariant &)> &change);
    // Writes pending changes to the file at once.
    static void sync();
    // Removes every key (tests).
    static void clear();
};

} // namespace velm
