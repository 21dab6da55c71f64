/*
 * Builds, checks and orders photo names: a decimal count of milliseconds, optionally followed by
 * "-IB". make writes the name, isValid accepts up to 19 digits, and isMadeByApp also refuses
 * leading zeros. fromFileName turns "N.png" into N. compare orders names by their number, and sort
 * applies that order to a list.
 */
#include "PhotoName.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace velm {

namespace {
const QString kSuffix = QStringLiteral("-IB");

QStringView digitsOf(const QString &name)
{
    return name.endsWith(kSuffix) ? QStringView(name).left(name.size() - kSuffix.size()) : QStringView(name);
}
} // namespace

QString PhotoName::make(double secondsSince2001, bool imageBank)
{
    char buf[64];
    // "%.0f" rounds to whole milliseconds: 12.3456 seconds gives "12346".
    std::snprintf(buf, sizeof buf, "%.0f", secondsSince2001 * 1000.0);
    QString name = QString::fromLatin1(buf);
    if (imageBank)
        name += kSuffix;
    return name;
}

bool PhotoName::isValid(const QString &name)
{
    // Anchored as a whole: "$" alone would also match before a final line break.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,19}(?:-IB)?")));
    return re.match(name).hasMatch();
}

bool PhotoName::isMadeByApp(const QString &name)
{
    // "%.0f" of a non-negative number of milliseconds.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:0|[1-9][0-9]{0,18})(?:-IB)?")));
    return re.match(name).hasMatch();
}

bool PhotoName::isImageBank(const QString &name)
{
    return name.endsWith(kSuffix);
}

QString PhotoName::fromFileName(const QString &fileName)
{
    if (!fileName.endsWith(QLatin1String(".png")))
        return {};
    // 4 is the length of ".png".
    const QString name = fileName.left(fileName.size() - 4);
    return isValid(name) ? name : QString();
}

int PhotoName::compare(const QString &a, const QString &b)
{
    QStringView da = digitsOf(a), db = digitsOf(b);
    // Leading zeros do not change the number.
    while (da.size() > 1 && da.front() == QLatin1Char('0'))
        da = da.mid(1);
    while (db.size() > 1 && db.front() == QLatin1Char('0'))
        db = db.mid(1);
    // With leading zeros gone, the longer digit string is the larger number: "900" sorts before
    // "1000".
    if (da.size() != db.size())
        return da.size() < db.size() ? -1 : 1;
    if (const int c = da.compare(db); c != 0)
        return c;
    // For the same number, the plain name comes before its "-IB" twin.
    if (isImageBank(a) != isImageBank(b))
        return isImageBank(a) ? 1 : -1;
    // The full string breaks any remaining tie ("007" before "7"), so only identical names compare
    // equal.
    return a.compare(b);
}

void PhotoName::sort(QStringList &names, bool ascending)
{
    std::sort(names.begin(), names.end(), [ascending](const QString &x, const QString &y) {
        const int c = compare(x, y);
        return ascending ? c < 0 : c > 0;
    });
}

} // namespace velm
