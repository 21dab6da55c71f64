/*
 * Looks up user-facing texts by key in a table parsed lazily from the bundle's strings file, and
 * fills their placeholders. The table is loaded on the first text call under g_mutex and kept
 * until reload drops it, so the next lookup reads the file again. parse is a hand-written scanner
 * of quoted key = quoted value; entries with comments between tokens, and fill replaces %@, %i, %d
 * and %% in order from a list of arguments.
 */
#include "StringTable.h"

#include "Bundle.h"
#include "Log.h"

#include <QFile>
#include <QHash>
#include <mutex>
#include <optional>

namespace velm::ui {

namespace {

std::mutex g_mutex;
std::optional<QHash<QString, QString>> g_table;

const QHash<QString, QString> &table()
{
    // When the file cannot be opened the empty table stays loaded, so every key reads as itself
    // until reload; the file is not retried on each lookup.
    if (!g_table) {
        g_table.emplace();
        QFile file(Bundle::path(QStringLiteral("Localizable.strings")));
        if (file.open(QIODevice::ReadOnly))
            StringTable::parse(QString::fromUtf8(file.readAll()), &*g_table);
        else
            Log::warning(QStringLiteral("string table missing from the bundle"));
    }
    return *g_table;
}

// Reads a quoted string at i (which points at the opening quote); returns false when it does
// not close.
bool readQuoted(const QString &s, qsizetype &i, QString *out)
{
    // Steps past the opening quote. A backslash as the very last character is kept as a plain
    // character and the string then counts as unclosed.
    ++i;
    out->clear();
    while (i < s.size()) {
        const QChar c = s[i++];
        if (c == QLatin1Char('"'))
            return true;
        if (c == QLatin1Char('\\') && i < s.size()) {
            const QChar e = s[i++];
            if (e == QLatin1Char('n'))
                out->append(QLatin1Char('\n'));
            else if (e == QLatin1Char('t'))
                out->append(QLatin1Char('\t'));
            else
                out->append(e);
            continue;
        }
        out->append(c);
    }
    return false;
}

void skipSpaceAndComments(const QString &s, qsizetype &i)
{
    while (i < s.size()) {
        if (s[i].isSpace()) {
            ++i;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment runs to the end of the text.
            i = end < 0 ? s.size() : end + 2;
        } else if (s.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? s.size() : end + 1;
        } else {
            return;
        }
    }
}

} // namespace

int StringTable::parse(const QString &s, QHash<QString, QString> *out)
{
    int count = 0;
    qsizetype i = 0;
    for (;;) {
        skipSpaceAndComments(s, i);
        if (i >= s.size())
            return count;
        const qsizetype entryStart = i;
        QString key, value;
        // The key must begin right here with a quote; anything else is a broken entry.
        bool ok = s[i] == QLatin1Char('"') && readQuoted(s, i, &key);
        if (ok) {
            skipSpaceAndComments(s, i);
            ok = i < s.size() && s[i] == QLatin1Char('=');
            ++i;
        }
        if (ok) {
            skipSpaceAndComments(s, i);
            ok = i < s.size() && s[i] == QLatin1Char('"') && readQuoted(s, i, &value);
        }
        if (ok) {
            skipSpaceAndComments(s, i);
            ok = i < s.size() && s[i] == QLatin1Char(';');
        }
        if (ok) {
            // A repeated key replaces the earlier value, and both entries add to the count.
            out->insert(key, value);
            ++count;
            i += 1;  // past the semicolon
            continue;
        }
        // A broken entry: go on with the line after the one it started on.
        const qsizetype nl = s.indexOf(QLatin1Char('\n'), entryStart);
        // Skipping goes by line from where the entry started, so a broken multi-line entry may
        // leave its later lines to be read, and skipped in turn, as fresh entries.
        i = nl < 0 ? s.size() : nl + 1;
    }
}

QString StringTable::text(const QString &key)
{
    // The lock also covers the first load inside table(), so two threads cannot parse the file at
    // once.
    std::lock_guard lock(g_mutex);
    const auto &t = table();
    const auto it = t.constFind(key);
    // A key that is missing reads as the key itself.
    return it == t.constEnd() ? key : *it;
}

QString StringTable::format(const QString &key, const QVariantList &args)
{
    return fill(text(key), args);
}

QString StringTable::fill(const QString &pattern, const QVariantList &args)
{
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A "%" at the very end of the pattern is kept as is.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out.append(c);
            continue;
        }
        const QChar k = pattern[i + 1];
        if (k == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
        } else if (k == QLatin1Char('@')) {
            // An argument that is missing still takes its turn: fill("%@ of %@", {"one"}) gives
            // "one of ". Arguments are taken in order whatever their specifier, so fill("%@ has
            // %i%%", {"cat", 3}) gives "cat has 3%".
            if (next < args.size())
                out.append(args[next].toString());
            ++next;
            ++i;
        } else if (k == QLatin1Char('i') || k == QLatin1Char('d')) {
            if (next < args.size())
                out.append(QString::number(args[next].toLongLong()));
            ++next;
            ++i;
        } else {
            // An unknown specifier such as "%s" keeps its "%", and the next pass copies the "s",
            // so the pattern text is left as it stands.
            out.append(c);
        }
    }
    return out;
}

void StringTable::reload()
{
    std::lock_guard lock(g_mutex);
    g_table.reset();
}

} // namespace velm::ui
