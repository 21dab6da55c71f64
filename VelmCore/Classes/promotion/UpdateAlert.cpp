/*
 * Runs the update notice from the throttle check to the answered alert. check starts a download
 * only when DailyThrottle finds one due; refresh builds the address, sends the request and marks
 * the start; requestFinished validates the reply, picks texts for the first language, records the
 * version and shows an alert whose click arrives in alertClicked. Every path ends in finish, which
 * deletes an unparented notice once no alert is showing.
 */
#include "UpdateAlert.h"

#include "AlertView.h"
#include "Clock.h"
#include "ContentServer.h"
#include "DailyThrottle.h"
#include "HttpClient.h"
#include "LinkOpener.h"
#include "Log.h"
#include "ReviewRequest.h"
#include "Settings.h"
#include "StringTable.h"
#include "UrlOpener.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

namespace velm {

const char *const UpdateAlert::kLastRefreshKey = "updateAlertLastRefresh";
const char *const UpdateAlert::kLastShownKey = "lastUpdateAlertShown";

UpdateAlert::UpdateAlert(QStringList languages, QWidget *host)
    : m_languages(languages.isEmpty() ? QLocale::system().uiLanguages() : std::move(languages)), m_host(host)
{
}

QString UpdateAlert::documentPath()
{
    // Gives "/data/update_alert/iphone/quandel.json".
    return QStringLiteral("%1/%2.json").arg(QStringLiteral("/data/update_alert/iphone"), QStringLiteral("quandel"));
}

void UpdateAlert::check()
{
    if (!DailyThrottle(QLatin1String(kLastRefreshKey)).isDue()) {
        finish();
        return;
    }
    refresh();
}

void UpdateAlert::refresh()
{
    QString why;
    const QString base = ContentServer::baseAddress(&why);
    if (base.isEmpty()) {
        // No download time is stored, so a server set later is asked at once.
        Log::write(QStringLiteral("update alert: %1").arg(why));
        finish();
        return;
    }
    const QUrl url = ContentServer::url(base, documentPath());
    HttpClient::shared().get(this, url, HttpClient::kJsonBodyCap,
                             [this](const HttpResponse &response) { requestFinished(response); });
    // The start is marked as soon as the request is sent, not on success, so a failed or malformed
    // answer still waits a day before the next try.
    saveDateDownload();
}

void UpdateAlert::saveDateDownload()
{
    DailyThrottle(QLatin1String(kLastRefreshKey)).markStarted();
}

std::optional<UpdateAlert::Texts> UpdateAlert::pickTexts(const QJsonObject &document, const QString &language)
{
    QStringList tags;
    // Underscores become hyphens, and the part before the first hyphen is tried next: "fr_CA"
    // tries "fr-CA", then "fr", then "en". A language of "en" puts "en" in twice, which only
    // repeats a lookup.
    const QString tag = QString(language).replace(QLatin1Char('_'), QLatin1Char('-'));
    if (!tag.isEmpty()) {
        tags << tag;
        const QString bare = tag.section(QLatin1Char('-'), 0, 0);
        if (bare != tag)
            tags << bare;
    }
    tags << QStringLiteral("en");
    for (const QString &t : std::as_const(tags)) {
        const QJsonValue v = document.value(t);
        // The first tag whose value is an object wins even when its fields are missing; missing or
        // non-string fields become empty strings.
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        return Texts{o.value(QLatin1String("messageTitle")).toString(), o.value(QLatin1String("message")).toString(),
                     o.value(QLatin1String("buttonTitle")).toString(), o.value(QLatin1String("buttonURL")).toString()};
    }
    return std::nullopt;
}

void UpdateAlert::requestFinished(const HttpResponse &response)
{
    // An incomplete response (no answer at all) is told apart from an answer with a status other
    // than 200.
    if (!response.completed()) {
        Log::write(QStringLiteral("request error %1 (update alert)").arg(response.error));
        finish();
        return;
    }
    if (response.status != 200) {
        Log::write(QStringLiteral("request error status %1 (update alert)").arg(response.status));
        finish();
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response.text().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::write(QStringLiteral("Error %1 (update alert)")
                       .arg(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object")));
        finish();
        return;
    }
    const QJsonObject o = doc.object();
    const QJsonValue last = o.value(QLatin1String("lastVersion"));
    // A non-string lastVersion becomes empty and stops at the next check, like a missing one;
    // "enabled" must be JSON true.
    const QString version = last.isString() ? last.toString() : QString();
    const bool enabled = o.value(QLatin1String("enabled")).toBool(false);
    // Nothing is shown when the advertised version equals the running version or the version
    // already announced.
    if (version.isEmpty() || !enabled || version == ReviewRequest::bundleVersion()
        || version == Settings::value(QLatin1String(kLastShownKey)).toString()) {
        finish();
        return;
    }
    // The texts are picked before the version is marked, so a notice with none is not lost.
    const auto texts = pickTexts(o, m_languages.value(0));
    // Either a title or a message is enough; a text object with both empty counts as having no
    // texts.
    if (!texts || (texts->title.isEmpty() && texts->message.isEmpty())) {
        Log::write(QStringLiteral("update alert: no texts for %1").arg(m_languages.value(0)));
        finish();
        return;
    }
    Settings::setValue(QLatin1String(kLastShownKey), version);
    // The version is saved and flushed before the alert appears, so it is not announced again even
    // if the application ends with the alert up.
    Settings::sync();

    QStringList others;
    // The second button appears only with a title and an address that UrlOpener::checkedLink
    // accepts; otherwise the alert has only the cancel button and m_buttonURL stays empty.
    if (!texts->buttonTitle.isEmpty() && UrlOpener::checkedLink(texts->buttonURL).isValid()) {
        m_buttonURL = texts->buttonURL;
        others << texts->buttonTitle;
    }
    auto *alert = new ui::AlertView(texts->title, texts->message, ui::StringTable::text(QStringLiteral("cancel")), others);
    connect(alert, &ui::PromptView::clickedButtonAtIndex, this, &UpdateAlert::alertClicked);
    // This flag makes finish hold off deletion until alertClicked clears it.
    m_showingAlert = true;
    alert->present(m_host);
}

void UpdateAlert::alertClicked(int buttonIndex)
{
    // Index 1 is the extra button after cancel; the m_buttonURL check keeps a missing extra button
    // from opening anything.
    if (buttonIndex == 1 && !m_buttonURL.isEmpty())
        ui::LinkOpener::openLink(m_buttonURL, m_host);
    m_buttonURL.clear();
    m_showingAlert = false;
    finish();
}

void UpdateAlert::finish()
{
    // A notice with a parent is never deleted here; its owner decides its lifetime.
    if (!m_showingAlert && !parent())
        deleteLater();
}

} // namespace velm
