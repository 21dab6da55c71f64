#pragma once
// The special-offer screen: advertises one of the maker's sibling applications by showing the
// user's own last photo transformed by that sibling's effect.
//
// What this object represents: one offer. Made, it checks at once (unless a sibling effect of
// another special-offer screen is running): the configuration document is downloaded at most
// once a day into Library/SpecialAd/SpecialAd.json (only a JSON object replaces the last good
// copy), then read; when the library holds two photos or more, the user has spent "interval"
// seconds in the foreground and the configuration allows it, a sibling is chosen (at random or
// in turn) among those that are enabled, not installed, have a store identifier, an effect
// built into this application and every input it needs; its effect runs in the background on
// the working photo. When the result has arrived isAvailable is true, and the creator may
// push the screen above the home screen: three speech bubbles fly in (the invitation, the
// framed result, the sibling's icon), each opening the sibling's store page in the browser,
// and a close button appears after 1.2 seconds. A creator that no longer wants the result sets
// isCanceled: a result that arrives then is dropped.
//
// No screen of the application creates it (the command line's --special-offer does).
//
// The flag otherIterationIsRunning is set when a sibling effect starts and cleared when it
// ends, whatever the outcome (success, failure, cancellation, or the screen gone meanwhile).
//
// Thread safety: main thread only. The effect runs on its own worker and reports on the main
// thread; its answer never reaches a screen that has gone.
#include "DeviceProfile.h"
#include "Image.h"
#include "Utils.h"
#include "ViewController.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>

namespace velm {

class VelmTransformation;
class VelmSpecialAdBubble;

// The saved photos, as the screen needs them (the application's library behind it; tests give
// a scripted one).
class SpecialAdPhotoLibrary {
public:
    virtual ~SpecialAdPhotoLibrary() = default;
    virtual int photoCount() const = 0;
    // The working photo stored under name (null when missing).
    virtual Image originalPhotoForName(const QString &name) const = 0;
    // The stored metadata dictionary of name (its markers); empty when missing.
    virtual QVariantMap metadataForName(const QString &name) const = 0;
};

// One row of the sibling table.
struct SpecialAdSibling {
    QString id;         // bundle identifier (a setting)
    QString name;
    QString itunesId;   // store identifier (a setting; empty: not offered)
    QString urlScheme;
    QString className;
    QString iconURL;    // base + "/data/icons/icon_" + scheme + "_57.png"; empty without a server
};

class VelmSpecialAdViewController : public ui::ViewController {
    Q_OBJECT
public:
    static constexpr const char *kLastUploadKey = "lastSpecialAdUpload";
    static constexpr const char *kLastTransformationKey = "specialAdLastTransformation";
    static constexpr const char *kTimeAccumulatedKey = "specialAdTimeAccumulated";
    static constexpr const char *kLastDidBecomeActiveKey = "lastDidBecomeActive";
    static constexpr const char *kDocumentPath = "/data/ads/ios/interstitial.json";
    static constexpr int kMaxTries = 50;
    static constexpr double kCloseDelay = 1.2;

    // Builds the view's background and the sibling table, then checks (see above). random
    // gives the 32 random bits of the random choice (the system's generator when empty).
    explicit VelmSpecialAdViewController(const DeviceProfile &device = DeviceProfile::current(),
                                         Utils::RandomSource random = {}, QObject *parent = nullptr);
    ~VelmSpecialAdViewController() override;

    // The saved photos; set once by the application (none: no offer).
    static void setPhotoLibrary(std::shared_ptr<SpecialAdPhotoLibrary> library);
    static std::shared_ptr<SpecialAdPhotoLibrary> photoLibraryInUse();
    // A sibling effect of any special-offer screen is running.
    static bool otherIterationIsRunning();

    // Makes a sibling's effect, ready to start, from the working photo and the library; null
    // (with *why) when an input is missing. Tests replace a class's maker.
    using Maker = std::function<std::shared_ptr<VelmTransformation>(const SpecialAdSibling &, QString *why)>;
    static void setMakerForClass(const QString &className, Maker maker);
    // Restores the built-in makers.
    static void resetMakers();

    void check();
    void parse();
    // The cache file's path; creates the "SpecialAd" folder when missing.
    static QString getJsonUrl();

    bool isAvailable() const { return m_isAvailable; }
    void setIsAvailable(bool available);
    bool isCanceled() const { return m_isCanceled; }
    void setIsCanceled(bool canceled) { m_isCanceled = canceled; }
    const std::optional<SpecialAdSibling> &currentTransformationInfos() const { return m_current; }
    const QList<SpecialAdSibling> &availableTransformations() const { return m_siblings; }
    Image transformationImage() const { return m_transormationImage; }

    void viewDidAppear(bool animated) override;
    void displayClose();
    void openStore();
    void close();
    void closeAnimated(bool animated);
    // The framed photo at height h (points): the photo in a cream frame with rounded corners
    // 8 points wide, zoomed by 1.08 inside it, at the screen's scale. Null for a photo without
    // a positive size or a height that is not positive.
    static QImage framedPhotoWithPhoto(const Image &photo, float h, double scale);
    // "@2x" before the extension on screens of scale above 1; the address as it is otherwise.
    static QString getIconPathWithBasePath(const QString &address, double scale);

    // ---- The pure rules

    // The sibling table in its fixed order, with the settings' identifiers and the icon
    // addresses on base (empty base: no icon address).
    static QList<SpecialAdSibling> siblingTable(const QString &base);
    // Seconds of foreground use: the stored sum plus the time since the last activation, each
    // term held at 0 or more (a stored time ahead of the clock counts as none).
    static double foregroundTime(double accumulated, double lastDidBecomeActive, double now);
    // The row after the one whose id is given (wrapping), the first row when none matches.
    static int rowAfter(const QList<SpecialAdSibling> &rows, const QString &id);
    // The first "apps" entry with that id, or std::nullopt.
    static std::optional<QJsonObject> jsonTransformationInfos(const QJsonObject &config, const QString &id);
    // The choice: the row index chosen, or std::nullopt after kMaxTries (logged). eligible(row)
    // says whether a row whose entry is enabled may be offered (not installed, store id, effect
    // and inputs).
    static std::optional<int> chooseSibling(const QList<SpecialAdSibling> &rows, const QJsonObject &config,
                                            const QString &last, const Utils::RandomSource &random,
                                            const std::function<bool(int row)> &eligible);
    // The store page: storeAddress + "/app/" + lower-case name + "/id" + store id; empty for a
    // store id that is not all digits or a name with characters other than letters, digits
    // and "-".
    static QString storeLink(const QString &storeAddress, const QString &name, const QString &itunesId);
    // The store's web address (setting "storeWebAddress", else the build setting).
    static QString storeWebAddress();

    // The views (tests).
    QList<VelmSpecialAdBubble *> bubbles() const;
    QAbstractButton *closeButton() const { return m_closeButton; }

signals:
    // The result has arrived: the screen may be shown.
    void becameAvailable();

private:
    class Receiver;
    void doTransformation(int row);
    void velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation);
    std::optional<QJsonObject> currentEntry() const;

    DeviceProfile m_device;
    Utils::RandomSource m_random;
    std::optional<QJsonObject> m_specialAdInfos;
    QList<SpecialAdSibling> m_siblings;
    std::optional<SpecialAdSibling> m_current;
    Image m_transormationImage;
    bool m_didAppear = false;
    bool m_isAvailable = false;
    bool m_isCanceled = false;
    std::shared_ptr<Receiver> m_receiver;
    QList<QPointer<VelmSpecialAdBubble>> m_bubbles;
    QPointer<QAbstractButton> m_closeButton;
    quint64 m_closeStep = 0;
};

} // namespace velm
