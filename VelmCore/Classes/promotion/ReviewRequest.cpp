/*
 * Decides, from counters kept in Settings, whether the user should be asked to rate the
 * application, and runs the question. shouldAskForReview passes the store, "don't ask", title-text
 * and version gates, then counts one result and compares the count with the next due count,
 * seeding both on the first call. askForReview shows an alert whose answer arrives in
 * alertDidDismiss, which either moves the due count, records the version and opens the store page,
 * or sets "don't ask". A request without a parent deletes itself after the answer.
 */
#include "ReviewRequest.h"

#include "AlertView.h"
#include "LinkOpener.h"
#include "Log.h"
#include "Settings.h"
#include "StringTable.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <limits>
#include <optional>

#ifndef VELM_STORE_ID
#define VELM_STORE_ID ""
#endif
#ifndef VELM_STORE_WEB_HOST
#define VELM_STORE_WEB_HOST ""
#endif
#ifndef VELM_VERSION
#define VELM_VERSION "1.0.0"
#endif

namespace velm {

const char *const ReviewRequest::kDontAskKey = "ReviewRequestDontAsk";
const char *const ReviewRequest::kReviewedForVersionKey = "ReviewRequestReviewedForVersion";
const char *const ReviewRequest::kNextCountKey = "ReviewRequestNextCountToAsk";
const char *const ReviewRequest::kCountKey = "ReviewRequestCount";

namespace {

// A stored whole number, or nothing when the key is absent or holds anything else.
std::optional<qint64> storedCount(const char *key)
{
    if (!Settings::contains(QLatin1String(key)))
        return std::nullopt;
    bool ok = false;
    // The value is read as trimmed text, so " 42 " and a stored integer both parse, while "4.5" or
    // "abc" fail toLongLong and count as absent.
    const qint64 v = Settings::value(QLatin1String(key)).toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 r;
    // __builtin_add_overflow reports a wrap; the result is then clamped toward the sign of b, so
    // max + 1 stays at max and min + (-1) stays at min.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return r;
}

QString setting(const char *key, const char *fallback)
{
    const QString v = Settings::value(QLatin1String(key)).toString().trimmed();
    // A settings value that is empty after trimming falls back to the trimmed build setting, so
    // the settings key overrides only when it holds text.
    return v.isEmpty() ? QString::fromUtf8(fallback).trimmed() : v;
}

} // namespace

bool ReviewRequest::Store::isValid() const
{
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    static const QRegularExpression id(QStringLiteral("^[0-9]{1,20}$"));
    // Both must match: webHost is one or more dot-separated labels of letters, digits and inner
    // hyphens (no scheme, port or path), and productId is 1 to 20 digits. An empty build setting
    // with no settings override leaves the store invalid.
    return host.match(webHost).hasMatch() && id.match(productId).hasMatch();
}

ReviewRequest::Store ReviewRequest::configuredStore()
{
    return {setting("storeWebHost", VELM_STORE_WEB_HOST), setting("storeId", VELM_STORE_ID)};
}

QUrl ReviewRequest::reviewUrl(const Store &store)
{
    // The empty QUrl fails openStore's isValid check, so openStore logs instead of opening
    // anything.
    if (!store.isValid())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("itms-apps"));
    url.setHost(store.webHost);
    url.setPath(QStringLiteral("/WebObjects/MZStore.woa/wa/viewContentsUserReviews"));
    // productId has passed the digit-only check, so appending it to the query needs no escaping.
    url.setQuery(QStringLiteral("type=Purple+Software&id=") + store.productId);
    return url;
}

QString ReviewRequest::bundleVersion()
{
    return QStringLiteral(VELM_VERSION);
}

ReviewRequest::ReviewRequest(Store store, QObject *parent) : QObject(parent), m_store(std::move(store)) {}

bool ReviewRequest::shouldAskForReview()
{
    if (!m_store.isValid())
        return false;
    // These gates come before the counter update, so no result is counted while any of them fails.
    if (Settings::value(QLatin1String(kDontAskKey), false).toBool())
        return false;
    if (ui::StringTable::text(QStringLiteral("review request title")).isEmpty())
        return false;
    // After the user chose "rate it", nothing is asked again until the running version string
    // changes.
    if (Settings::value(QLatin1String(kReviewedForVersionKey)).toString() == bundleVersion())
        return false;
    // With a due count stored, each call adds one to the count (a missing count starts from 0).
    // With next 10 and count 9, this call stores 10 and answers yes, and keeps answering yes until
    // an answer moves the due count.
    if (const auto next = storedCount(kNextCountKey)) {
        const qint64 count = saturatingAdd(storedCount(kCountKey).value_or(0), 1);
        Settings::setValue(QLatin1String(kCountKey), count);
        return count >= *next;
    }
    // Reached on the first call or when the due count is malformed: counting restarts with this
    // result as 1 and the request due at 10, and this call never asks.
    Settings::setValue(QLatin1String(kNextCountKey), qint64(10));
    Settings::setValue(QLatin1String(kCountKey), qint64(1));
    return false;
}

void ReviewRequest::askForReview(QWidget *host)
{
    using ui::StringTable;
    // A second ask while an alert is up is ignored, so one request never shows two alerts.
    if (m_asking)
        return;
    m_asking = true;
    m_host = host;
    auto *alert = new ui::AlertView(StringTable::text(QStringLiteral("review request title")),
                                    StringTable::text(QStringLiteral("review request message")),
                                    StringTable::text(QStringLiteral("review request remind me")),
                                    {StringTable::text(QStringLiteral("review request rate it")),
                                     StringTable::text(QStringLiteral("review request dont ask"))});
    connect(alert, &ui::PromptView::didDismissWithButtonIndex, this, &ReviewRequest::alertDidDismiss);
    alert->present(host);
}

void ReviewRequest::alertDidDismiss(int buttonIndex)
{
    switch (buttonIndex) {
    case 0: {
        // Remind me: the due count moves 10 further while the count keeps going. 10 becomes 20, so
        // ten more results pass before the next ask; a missing due count becomes 10.
        const qint64 next = storedCount(kNextCountKey).value_or(0);
        Settings::setValue(QLatin1String(kNextCountKey), saturatingAdd(next, 10));
        break;
    }
    case 1:
        Settings::setValue(QLatin1String(kReviewedForVersionKey), bundleVersion());
        openStore();
        break;
    case 2:
        Settings::setValue(QLatin1String(kDontAskKey), true);
        break;
    default:
        break;
    }
    // Self-deletion follows only an askForReview and only when unparented; a direct call on a
    // request that never asked leaves it alive.
    if (m_asking) {
        m_asking = false;
        if (!parent())
            deleteLater();
    }
}

void ReviewRequest::openStore()
{
    const QUrl url = reviewUrl(m_store);
    if (!url.isValid()) {
        Log::write(QStringLiteral("review request: no store page is configured"));
        return;
    }
    ui::LinkOpener::openLink(url.toString(), m_host);
}

} // namespace velm
