#pragma once
// The maker's update notice: at most once a day the home screen's check downloads a small
// JSON document from the content server ("/data/update_alert/iphone/quandel.json") that may
// advertise a version, and shows its notice once per advertised version, in the user's
// language, with a second button that opens the document's address.
//
//   {"lastVersion": "1.1", "enabled": true,
//    "en": {"messageTitle": "...", "message": "...", "buttonTitle": "Update", "buttonURL": "https://..."},
//    "fr": {...}}
//
// Settings: "updateAlertLastRefresh" (start time of the last download, seconds since 2001,
// read back as a double) and "lastUpdateAlertShown" (the version last announced). Versions are
// compared for equality only, so an older advertised version is still announced.
//
// A notice deletes itself once its answer has arrived and its alert, if any, was answered:
// callers make one with new and forget it. Malformed documents (not an object, a "lastVersion"
// that is not a string, texts that are not objects) show nothing; a notice with no texts for
// the user's language nor "en" shows nothing and marks nothing.
//
// Thread safety: main thread only.
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace velm {

struct HttpResponse;

class UpdateAlert : public QObject {
    Q_OBJECT
public:
    static const char *const kLastRefreshKey;
    static const char *const kLastShownKey;

    struct Texts {
        QString title, message, buttonTitle, buttonURL;
    };

    // languages: the user's preferred languages, first first ("fr-FR", "fr"); by default the
    // system's. host: the window the alert covers (null: the key window).
    explicit UpdateAlert(QStringList languages = {}, QWidget *host = nullptr);

    // Downloads the document when a day has passed since the last download (and a content
    // server is configured); otherwise deletes itself.
    void check();
    void refresh();
    void saveDateDownload();
    void requestFinished(const HttpResponse &response);
    void alertClicked(int buttonIndex);

    // The text object for the first preferred language: its exact tag, then its bare language,
    // then "en"; nothing when none of these is an object.
    static std::optional<Texts> pickTexts(const QJsonObject &document, const QString &language);
    // The address of the document on a content server base address.
    static QString documentPath();

    // Whether the last answer showed an alert (tests).
    bool isShowingAlert() const { return m_showingAlert; }

private:
    void finish();

    QStringList m_languages;
    QPointer<QWidget> m_host;
    QString m_buttonURL;
    bool m_showingAlert = false;
};

} // namespace velm
