/*
 * Offers one sibling application on a full-screen promotion page. Construction reads a downloaded
 * configuration at most once a day (otherwise the cached copy). If enough foreground time has
 * passed and the photo library holds at least two photos, it picks a sibling row with
 * chooseSibling; the eligibility test builds that row's effect from the maker table. The effect
 * runs asynchronously through a Receiver, and a usable result marks the screen available.
 * viewDidAppear resets the foreground clock, flies in a header and three bubbles, and later adds a
 * close button. The running flag, photo library and maker table are process-wide, shared by every
 * screen.
 */
#include "VelmSpecialAdViewController.h"

#include "AdBannerCheckingScreen.h"
#include "BorvaneTransformation.h"
#include "BundleImage.h"
#include "CachedDocument.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "ContentServer.h"
#include "DailyThrottle.h"
#include "FaceInfos.h"
#include "IlvexTransformation.h"
#include "ImageButton.h"
#include "ImageCache.h"
#include "ImageView.h"
#include "LinkOpener.h"
#include "Log.h"
#include "NavigationController.h"
#include "OstrelTransformation.h"
#include "PendralTransformation.h"
#include "PromotionFolders.h"
#include "QuandelTransformation.h"
#include "SchemeHandlers.h"
#include "Settings.h"
#include "StringTable.h"
#include "TrevoloTransformation.h"
#include "VelmSpecialAdBubble.h"
#include "ViewAlpha.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>

#ifndef VELM_SIBLING_STORE_IDS
// With no build setting and no settings entry, every sibling's store identifier is empty, so no
// row passes the eligibility test.
#define VELM_SIBLING_STORE_IDS ""
#endif
#ifndef VELM_STORE_WEB_ADDRESS
// An empty default makes storeLink return an empty string, so openStore only logs.
#define VELM_STORE_WEB_ADDRESS ""
#endif

namespace velm {

namespace {

// Set just before an effect starts and cleared by the Receiver when it finishes. A screen
// constructed while it is set skips check(), so that screen never becomes available.
bool s_otherIterationIsRunning = false;

// A function-local static, so it can be set before any screen exists. It stays null until
// setPhotoLibrary is called, and parse stops while it is null.
std::shared_ptr<SpecialAdPhotoLibrary> &photoLibrary()
{
    static std::shared_ptr<SpecialAdPhotoLibrary> library;
    return library;
}

// "scheme=value,scheme=value" (the build setting's and the settings file's form; the settings
// file reads a value with commas as a list).
QHash<QString, QString> pairs(const QVariant &value)
{
    // A comma-separated value may come back from the settings file as a list; joining it makes
    // both forms split alike. For example, "trevolo=12, ostrel=34" gives trevolo→12 and ostrel→34.
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
    QHash<QString, QString> out;
    for (const QString &item : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Items with no '=' or starting with '=' are skipped, and a repeated key keeps its last
        // value.
        if (eq > 0)
            out.insert(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
    }
    return out;
}

bool usablePhoto(const Image &photo)
{
    const QSize s = photo.bitmapSize();
    return !photo.isNull() && s.width() > 0 && s.height() > 0;
}

// why is written only on failure and must not be null.
Image workingPhoto(QString *why)
{
    const Image photo = ChoicesManager::sharedManager().originalImage();
    if (!usablePhoto(photo)) {
        *why = QStringLiteral("no working photo");
        return {};
    }
    return photo;
}

using Maker = VelmSpecialAdViewController::Maker;

// Each maker returns null and explains why in why when an input is missing. Makers run inside
// parse's eligibility test, so a failing maker makes its row skipped rather than chosen.
QHash<QString, Maker> builtInMakers()
{
    QHash<QString, Maker> m;
    m.insert(QStringLiteral("TrevoloTransformation"), [](const SpecialAdSibling &, QString *why) -> std::shared_ptr<VelmTransformation> {
        const Image photo = workingPhoto(why);
        if (photo.isNull())
            return nullptr;
        auto t = TrevoloTransformation::withBundleHair(photo);
        // The hairdo comes from the bundle; without it the effect is not offered.
        if (t->additionalImage.isNull()) {
            *why = QStringLiteral("the hairdo image is missing");
            return nullptr;
        }
        return t;
    });
    m.insert(QStringLiteral("OstrelTransformation"), [](const SpecialAdSibling &, QString *why) -> std::shared_ptr<VelmTransformation> {
        const Image photo = workingPhoto(why);
        return photo.isNull() ? nullptr : std::make_shared<OstrelTransformation>(photo);
    });
    m.insert(QStringLiteral("QuandelTransformation"), [](const SpecialAdSibling &, QString *why) -> std::shared_ptr<VelmTransformation> {
        const Image photo = workingPhoto(why);
        return photo.isNull() ? nullptr : std::make_shared<QuandelTransformation>(photo);
    });
    m.insert(QStringLiteral("BorvaneTransformation"), [](const SpecialAdSibling &, QString *why) -> std::shared_ptr<VelmTransformation> {
        const Image photo = workingPhoto(why);
        if (photo.isNull())
            return nullptr;
        auto t = std::make_shared<BorvaneTransformation>(photo);
        t->infosMustache = {{QStringLiteral("name"), QStringLiteral("mustache2")}};
        return t;
    });
    m.insert(QStringLiteral("IlvexTransformation"), [](const SpecialAdSibling &, QString *why) -> std::shared_ptr<VelmTransformation> {
        // This effect needs the library's saved photo named by the choices, not the working photo.
        const auto &library = photoLibrary();
        const QString name = ChoicesManager::sharedManager().photoName();
        if (!library || name.isEmpty()) {
            *why = QStringLiteral("no saved photo");
            return nullptr;
        }
        const Image photo = library->originalPhotoForName(name);
        if (!usablePhoto(photo)) {
            *why = QStringLiteral("the saved photo cannot be read");
            return nullptr;
        }
        const QVariantMap front = library->metadataForName(name);
        FaceAnalyzer probe;
        // The face reader serves only as a check here (probe is discarded); it gets the same why
        // pointer.
        if (!FaceInfos::read(front, &probe, why))
            return nullptr;
        auto t = IlvexTransformation::withBundleSample(photo, front);
        // Both the bundled sample portrait and its face positions must be present.
        if (t->additionalImage.isNull() || t->backFaceInfos.isEmpty()) {
            *why = QStringLiteral("the sample portrait or its positions are missing");
            return nullptr;
        }
        return t;
    });
    m.insert(QStringLiteral("PendralTransformation"), [](const SpecialAdSibling &, QString *why) -> std::shared_ptr<VelmTransformation> {
        const Image photo = workingPhoto(why);
        return photo.isNull() ? nullptr : std::make_shared<PendralTransformation>(photo);
    });
    return m;
}

QHash<QString, Maker> &makers()
{
    // Built on first use. setMakerForClass edits it in place, and resetMakers restores the
    // built-in set.
    static QHash<QString, Maker> table = builtInMakers();
    return table;
}

// Phone and tablet layout values.
struct Layout {
    // w is the bubbles' width, top the header offset, margin the gap between bubbles, f the label
    // inset, and allowance what bubble 2's height keeps free around the photo.
    int w, top, margin, f, allowance;
};
Layout layoutFor(const DeviceProfile &d)
{
    return d.isTablet() ? Layout{500, 110, 20, 32, 100} : Layout{280, 0, 10, 16, 50};
}

QLabel *bubbleLabel(const QString &text, const QRect &frame, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(22);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(226, 205, 171); background: transparent;"));
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Lets clicks pass through to the bubble, which is the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Passes the effect's answer to the screen while it exists, and clears the running flag in any
// case. It keeps itself alive for the run, so the flag is cleared even when the screen has gone.
class VelmSpecialAdViewController::Receiver : public VelmTransformationDelegate {
public:
    // A QPointer, so a destroyed screen reads as null instead of dangling.
    explicit Receiver(VelmSpecialAdViewController *screen) : m_screen(screen) {}
    void keepAliveForRun(std::shared_ptr<Receiver> self) { m_self = std::move(self); }

    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation) override
    {
        // Cleared before forwarding, so a new screen can start a check even if forwarding fails or
        // the screen is gone.
        s_otherIterationIsRunning = false;
        if (m_screen)
            m_screen->velmTransformationDidFinish(transformation);
        else
            Log::write(QStringLiteral("SPECIAL AD CANCELED"));
        m_self.reset();  // the caller holds a reference for the length of this call
        return true;
    }

private:
    QPointer<VelmSpecialAdViewController> m_screen;
    std::shared_ptr<Receiver> m_self;
};

VelmSpecialAdViewController::VelmSpecialAdViewController(const DeviceProfile &device, Utils::RandomSource random,
                                                         QObject *parent)
    : ui::ViewController(parent)
    , m_device(device)
    , m_random(std::move(random))
    , m_receiver(std::make_shared<Receiver>(this))
{
    // The view spans the device's screen in points, with the aspect-filled background behind
    // everything added later.
    QWidget *v = view();
    const QSize screen(int(m_device.screenPoints.width()), int(m_device.screenPoints.height()));
    v->setGeometry(QRect(QPoint(0, 0), screen));
    v->setAutoFillBackground(true);
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, Qt::white);
    v->setPalette(pal);
    auto *background = new ui::ImageView(ui::BundleImage::pixmap(QStringLiteral("common-background.jpg"), m_device), v);
    background->setContentMode(ui::ImageView::ContentMode::AspectFill);
    background->setGeometry(QRect(QPoint(0, 0), screen));
    // The base address only shapes icon URLs here; an empty one leaves them empty, and no icon is
    // loaded.
    m_siblings = siblingTable(ContentServer::baseAddress());
    if (!s_otherIterationIsRunning)
        check();
}

VelmSpecialAdViewController::~VelmSpecialAdViewController()
{
    // Drops a pending close step; the step's own QPointer check covers the case where it already
    // fired.
    if (m_closeStep)
        Scheduler::current()->cancel(m_closeStep);
}

void VelmSpecialAdViewController::setPhotoLibrary(std::shared_ptr<SpecialAdPhotoLibrary> library)
{
    photoLibrary() = std::move(library);
}

std::shared_ptr<SpecialAdPhotoLibrary> VelmSpecialAdViewController::photoLibraryInUse()
{
    return photoLibrary();
}

bool VelmSpecialAdViewController::otherIterationIsRunning()
{
    return s_otherIterationIsRunning;
}

void VelmSpecialAdViewController::setMakerForClass(const QString &className, Maker maker)
{
    // Passing an empty maker removes the class, so its row fails the lookup in parse and is never
    // offered.
    if (maker)
        makers().insert(className, std::move(maker));
    else
        makers().remove(className);
}

void VelmSpecialAdViewController::resetMakers()
{
    makers() = builtInMakers();
}

void VelmSpecialAdViewController::setIsAvailable(bool available)
{
    // Emits only on a false-to-true change. check() sets false first, so each successful run emits
    // once.
    const bool became = available && !m_isAvailable;
    m_isAvailable = available;
    if (became)
        emit becameAvailable();
}

QString VelmSpecialAdViewController::getJsonUrl()
{
    return PromotionFolders::filePath(QStringLiteral("SpecialAd"), QStringLiteral("SpecialAd.json"));
}

void VelmSpecialAdViewController::check()
{
    setIsAvailable(false);
    // When the day's download has already started, the cached document is parsed as it stands.
    const DailyThrottle throttle(QString::fromLatin1(kLastUploadKey));
    if (!throttle.isDue()) {
        parse();
        return;
    }
    QString why;
    const QString base = ContentServer::baseAddress(&why);
    if (base.isEmpty()) {
        // Nothing to ask: no time is stored, so a server configured later is asked at once.
        Log::write(QStringLiteral("%1 (special ad)").arg(why));
        parse();
        return;
    }
    // The callback ignores the download result, so a failed download still parses whatever copy is
    // cached. The throttle is marked only once a request has been issued.
    CachedDocument::download(this, ContentServer::url(base, QString::fromLatin1(kDocumentPath)), getJsonUrl(),
                             QStringLiteral("special ad"), [this](bool) { parse(); });
    throttle.markStarted();
}

void VelmSpecialAdViewController::parse()
{
    QString error;
    // Null when the cached document is absent or unreadable; availability then stays false.
    m_specialAdInfos = CachedDocument::read(getJsonUrl(), &error);
    if (!m_specialAdInfos) {
        Log::write(QStringLiteral("Error %1 (special ad)").arg(error));
        return;
    }
    const QJsonObject &config = *m_specialAdInfos;
    const auto &library = photoLibrary();
    // Fewer than two saved photos, or no library at all, means no offer.
    if (!library || library->photoCount() < 2)
        return;

    const double now = Clock::current()->now();
    // Absent values mean no foreground time yet: an activation never stored is not counted from
    // the clock's origin.
    const QVariant lastActive = Settings::value(QString::fromLatin1(kLastDidBecomeActiveKey));
    // For example, accumulated 100 s, last activation at 40 and now 100 give 100 + 60 = 160 s;
    // with interval 120 the check passes.
    const double time = foregroundTime(Settings::value(QString::fromLatin1(kTimeAccumulatedKey), 0.0).toDouble(),
                                       lastActive.isValid() ? lastActive.toDouble() : now, now);
    const float interval = float(config.value(QLatin1String("interval")).toDouble());
    Log::write(QStringLiteral("interval %1").arg(double(interval), 0, 'f', 6));
    Log::write(QStringLiteral("timeAccumulated %1").arg(time, 0, 'f', 6));
    // A missing interval reads as 0, so any foreground time passes.
    if (!(time >= double(interval)))
        return;
    if (!config.value(QLatin1String("enabled")).toBool())
        return;
    const QString last = Settings::value(QString::fromLatin1(kLastTransformationKey)).toString();
    if (!config.value(QLatin1String("enabled-special-ad")).toBool())
        return;
    QString why;
    // Checked once up front, so no maker needs to run without the working photo.
    if (workingPhoto(&why).isNull()) {
        Log::write(QStringLiteral("%1: no special ad").arg(why));
        return;
    }

    // A row may be offered when its sibling is not installed, has a store identifier and an
    // effect of this application with every input; the effect made for the test is kept.
    QHash<int, std::shared_ptr<VelmTransformation>> made;
    // Caches each row's answer so the chooser can ask again without rebuilding. operator[] inserts
    // false, which every early return leaves in place.
    QHash<int, bool> decided;
    auto eligible = [&](int row) {
        if (decided.contains(row))
            return decided.value(row);
        bool &ok = decided[row];
        const SpecialAdSibling &s = m_siblings[row];
        // An installed sibling, or one without a store identifier, is never offered.
        if (SchemeHandlers::isInstalled(s.urlScheme) || s.itunesId.isEmpty())
            return false;
        const auto maker = makers().constFind(s.className);
        if (maker == makers().constEnd())
            return false;
        QString missing;
        auto t = (*maker)(s, &missing);
        if (!t) {
            Log::write(QStringLiteral("%1 not offered: %2 (special ad)").arg(s.name, missing));
            return false;
        }
        // Only successfully built effects are kept; those for rows that are not chosen are dropped
        // when parse returns.
        made.insert(row, std::move(t));
        return ok = true;
    };
    const std::optional<int> row = chooseSibling(m_siblings, config, last, m_random, eligible);
    if (!row)
        return;
    m_current = m_siblings[*row];
    // Present in made, because eligible returned true for this row only after inserting it.
    const std::shared_ptr<VelmTransformation> t = made.value(*row);
    // Delegate, flag and keep-alive are all set before starting, so even an effect that finishes
    // within startTransformation finds its receiver and clears the flag.
    t->setDelegate(m_receiver);
    s_otherIterationIsRunning = true;
    m_receiver->keepAliveForRun(m_receiver);
    t->startTransformation();
}

void VelmSpecialAdViewController::velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &t)
{
    // Read before the cancel check so both failure and success logs can name the effect.
    const QString className = m_current ? m_current->className : QString();
    if (m_isCanceled) {
        Log::write(QStringLiteral("SPECIAL AD CANCELED"));
        return;
    }
    const Image image = t ? t->getImage() : Image();
    // Covers a null effect too, which logs with an empty error.
    if (!usablePhoto(image)) {
        Log::write(QStringLiteral("%1 failed: %2 (special ad)").arg(className, t ? t->errorString() : QString()));
        return;
    }
    // Held only until viewDidAppear draws it, then released.
    m_transormationImage = image;
    setIsAvailable(true);
    Log::write(QStringLiteral("IS AVAILABLE %1").arg(className));
}

std::optional<QJsonObject> VelmSpecialAdViewController::currentEntry() const
{
    // Null until a sibling is chosen and the document is read.
    if (!m_current || !m_specialAdInfos)
        return std::nullopt;
    return jsonTransformationInfos(*m_specialAdInfos, m_current->id);
}

// ---- Pure rules

QList<SpecialAdSibling> VelmSpecialAdViewController::siblingTable(const QString &base)
{
    // The row order is the rotation order that rowAfter follows.
    static const char *const rows[][3] = {{"Trevolo", "trevolo", "TrevoloTransformation"},
                                          {"Ostrel", "ostrel", "OstrelTransformation"},
                                          {"Pendral", "pendral", "PendralTransformation"},
                                          {"Ilvex", "ilvex", "IlvexTransformation"},
                                          {"Quandel", "quandel", "QuandelTransformation"},
                                          {"Borvane", "borvane", "BorvaneTransformation"}};
    const QHash<QString, QString> storeIds =
        pairs(Settings::value(QStringLiteral("specialAdStoreIds"), QStringLiteral(VELM_SIBLING_STORE_IDS)));
    const QHash<QString, QString> bundleIds = pairs(Settings::value(QStringLiteral("specialAdBundleIds")));
    QList<SpecialAdSibling> out;
    for (const auto &r : rows) {
        SpecialAdSibling s;
        s.name = QString::fromLatin1(r[0]);
        s.urlScheme = QString::fromLatin1(r[1]);
        s.className = QString::fromLatin1(r[2]);
        // Defaults to "com.velm." plus the scheme, e.g. "com.velm.ilvex", unless the settings name
        // another id.
        s.id = bundleIds.value(s.urlScheme, QStringLiteral("com.velm.") + s.urlScheme);
        s.itunesId = storeIds.value(s.urlScheme);
        if (!base.isEmpty())
            s.iconURL = base + QStringLiteral("/data/icons/icon_") + s.urlScheme + QStringLiteral("_57.png");
        out << s;
    }
    return out;
}

double VelmSpecialAdViewController::foregroundTime(double accumulated, double lastDidBecomeActive, double now)
{
    // Negative, infinite and NaN parts count as zero, so a clock that went backwards adds nothing.
    auto held = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    return held(accumulated) + held(now - lastDidBecomeActive);
}

int VelmSpecialAdViewController::rowAfter(const QList<SpecialAdSibling> &rows, const QString &id)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return (i + 1) % int(rows.size());
    }
    return 0;
}

std::optional<QJsonObject> VelmSpecialAdViewController::jsonTransformationInfos(const QJsonObject &config, const QString &id)
{
    for (const QJsonValue &v : config.value(QLatin1String("apps")).toArray()) {
        const QJsonObject o = v.toObject();
        // The first object whose id is a string equal to id wins; later duplicates are ignored.
        if (v.isObject() && o.value(QLatin1String("id")).toString() == id && o.value(QLatin1String("id")).isString())
            return o;
    }
    return std::nullopt;
}

std::optional<int> VelmSpecialAdViewController::chooseSibling(const QList<SpecialAdSibling> &rows, const QJsonObject &config,
                                                              const QString &last, const Utils::RandomSource &random,
                                                              const std::function<bool(int)> &eligible)
{
    if (rows.isEmpty())
        return std::nullopt;
    // Counts enabled entries, so the no-repeat rule applies only when another entry could be
    // offered instead.
    int enabledCount = 0;
    for (const QJsonValue &v : config.value(QLatin1String("apps")).toArray()) {
        if (v.toObject().value(QLatin1String("enabled")).toBool())
            ++enabledCount;
    }
    const bool isRandom = config.value(QLatin1String("random")).toBool();
    // Starts at a random row, or at the row after the last one shown. For example, with last at
    // row 1, a non-random pick tries row 2 first.
    int row = isRandom ? Utils::getRandomIntBetween(0, int(rows.size()) - 1, random) : rowAfter(rows, last);
    for (int tries = 0; tries < kMaxTries; ++tries) {
        const std::optional<QJsonObject> entry = jsonTransformationInfos(config, rows[row].id);
        // In random mode the sibling shown last is skipped while at least two entries are enabled;
        // rotation mode never lands on it first.
        const bool repeat = isRandom && enabledCount >= 2 && rows[row].id == last;
        if (!repeat && entry && entry->value(QLatin1String("enabled")).toBool() && eligible(row))
            return row;
        // Moves to the row after this entry's id. A row with no entry restarts at row 0, so
        // kMaxTries bounds the walk when rows keep failing.
        row = entry ? rowAfter(rows, entry->value(QLatin1String("id")).toString()) : 0;
    }
    Log::write(QStringLiteral("Infinity loop in special ad transformation choosing"));
    return std::nullopt;
}

QString VelmSpecialAdViewController::storeLink(const QString &storeAddress, const QString &name, const QString &itunesId)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    // The identifier must be 1 to 20 digits and the name plain letters, digits or hyphens. For
    // example, "S/", "Ilvex", "123" gives "S/app/ilvex/id123".
    if (storeAddress.isEmpty() || !digits.match(itunesId).hasMatch() || !plainName.match(name).hasMatch())
        return {};
    QString base = storeAddress;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/app/") + name.toLower() + QStringLiteral("/id") + itunesId;
}

QString VelmSpecialAdViewController::storeWebAddress()
{
    // A settings value overrides the build default.
    return Settings::value(QStringLiteral("storeWebAddress"), QStringLiteral(VELM_STORE_WEB_ADDRESS)).toString();
}

QString VelmSpecialAdViewController::getIconPathWithBasePath(const QString &address, double scale)
{
    if (scale <= 1.0)
        return address;
    const qsizetype dot = address.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    if (dot <= slash)
        return address;
    return QStringLiteral("%1@2x.%2").arg(address.left(dot), address.mid(dot + 1));
}

QImage VelmSpecialAdViewController::framedPhotoWithPhoto(const Image &photo, float h, double scale)
{
    const QSize ps = photo.bitmapSize();
    // The negated tests also reject NaN height or scale.
    if (photo.isNull() || ps.width() <= 0 || ps.height() <= 0 || !(h > 0) || !(scale > 0))
        return {};
    // Width keeps the photo's aspect. A 300×400 photo at h 190 gives wp 142.5, a frame of
    // 158.5×206 points, and 317×412 pixels at scale 2.
    const double wp = double(h) * ps.width() / ps.height();
    const QSizeF size(wp + 16, double(h) + 16);
    QImage out(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
    p.fillPath(frame, QColor(240, 233, 225));
    // Only the inner area inside an 8-point border shows the photo.
    p.setClipRect(QRectF(8, 8, wp, h));
    // The photo is drawn 8% larger than the whole frame, centred, so the clip trims its edges.
    const QSizeF zoomed = size * 1.08;
    p.drawImage(QRectF(QPointF((size.width() - zoomed.width()) / 2, (size.height() - zoomed.height()) / 2), zoomed),
                photo.upright());
    p.end();
    // Reports its size in points; viewDidAppear divides by scale to get the points back.
    out.setDevicePixelRatio(scale);
    return out;
}

// ---- The screen

void VelmSpecialAdViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // Builds the page only once, however often the view appears.
    if (m_didAppear)
        return;
    m_didAppear = true;

    // Showing the offer records the sibling and restarts the foreground clock.
    if (m_current)
        Settings::setValue(QString::fromLatin1(kLastTransformationKey), m_current->id);
    // Restarts the foreground clock from this moment, so the next offer waits a full interval.
    Settings::setValue(QString::fromLatin1(kTimeAccumulatedKey), 0.0);
    Settings::setValue(QString::fromLatin1(kLastDidBecomeActiveKey), Clock::current()->now());
    Settings::sync();

    QWidget *v = view();
    const Layout L = layoutFor(m_device);
    const int W = v->width(), H = v->height();
    const bool longScreen = m_device.haveLongScreen();
    const double scale = m_device.screenScale();
    const QString name = m_current ? m_current->name : QString();
    const std::optional<QJsonObject> entry = currentEntry();
    const bool isFree = entry && entry->value(QLatin1String("isFree")).toBool();
    const bool isNew = entry && entry->value(QLatin1String("isNew")).toBool();

    // Header.
    // Light text on a dark plate that hugs it, at the right of the bubbles' column: black text
    // at 0.6 on the red curtain read at about 2:1; this reads at well over 4.5:1.
    auto *header = new QLabel(ui::StringTable::format(QStringLiteral("special ad bubble header"), {QStringLiteral("Quandel")}), v);
    header->setObjectName(QStringLiteral("header"));
    header->setWordWrap(true);
    header->setAlignment(Qt::AlignCenter);
    header->setTextFormat(Qt::PlainText);
    QFont hf = header->font();
    hf.setBold(true);
    hf.setPixelSize(16);
    header->setFont(hf);
    // The plate fits the text plus 20 points, capped at the bubble width. Its right edge lines up
    // with the bubble column's, and it is centred vertically at top + 35.
    const int headerW = std::min(L.w, QFontMetrics(hf).horizontalAdvance(header->text()) + 20);
    header->setGeometry(W / 2 + L.w / 2 - headerW, L.top + 35 - 15, headerW, 30);
    header->setStyleSheet(QStringLiteral("color: rgb(250, 242, 226); background: rgba(20, 6, 6, 150); border-radius: 8px;"));
    ui::ViewAlpha::setAlpha(header, 0.0);
    header->show();
    ui::ViewAlpha::animate(header, 1.0, {.duration = 0.5});

    // Bubble 1: the invitation.
    const int h1 = longScreen ? 80 : 70;
    auto *b1 = new VelmSpecialAdBubble(QRect(0, 0, L.w, h1), v);
    bubbleLabel(ui::StringTable::format(QStringLiteral("special ad bubble 1"), {name}), QRect(L.f, 0, L.w - 2 * L.f, h1), b1);

    // Bubble 2: the framed result, turned a little.
    const int h2 = m_device.isTablet() ? 450 : (longScreen ? 300 : 240);
    auto *b2 = new VelmSpecialAdBubble(QRect(0, 0, L.w, h2), v);
    // For example, a phone without a long screen gives 240 − 50 = 190 points of photo height.
    const QImage framed = framedPhotoWithPhoto(m_transormationImage, float(h2 - L.allowance), scale);
    if (!framed.isNull()) {
        // About −5.1 degrees.
        const double angle = -std::numbers::pi / 35.0;
        const QSizeF fs(framed.width() / scale, framed.height() / scale);
        QTransform turn;
        turn.rotateRadians(angle);
        const QRectF bounds = turn.mapRect(QRectF(QPointF(0, 0), fs));
        // Sized to the rotated bounds in pixels, plus two spare pixels.
        QImage turned(int(std::ceil(bounds.width() * scale)) + 2, int(std::ceil(bounds.height() * scale)) + 2,
                      QImage::Format_ARGB32_Premultiplied);
        turned.fill(Qt::transparent);
        QPainter p(&turned);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(turned.width() / 2.0, turned.height() / 2.0);
        p.rotate(angle * 180.0 / std::numbers::pi);
        QImage frameImage = framed;
        // Drawn with ratio 1 so its pixel size matches the pixel canvas of turned.
        frameImage.setDevicePixelRatio(1.0);
        p.drawImage(QPointF(-framed.width() / 2.0, -framed.height() / 2.0), frameImage);
        p.end();
        QPixmap pixmap = QPixmap::fromImage(turned);
        // Turns the pixel image back into a point-sized pixmap.
        pixmap.setDevicePixelRatio(scale);
        auto *photoView = new ui::ImageView(pixmap, b2);
        const QSize ts(int(std::ceil(turned.width() / scale)), int(std::ceil(turned.height() / scale)));
        photoView->setGeometry(L.w / 2 - ts.width() / 2, h2 / 2 - ts.height() / 2, ts.width(), ts.height());
        photoView->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *shadow = new QGraphicsDropShadowEffect(photoView);
        shadow->setColor(QColor(0, 0, 0, 77));
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 3);
        photoView->setGraphicsEffect(shadow);
    }
    // Releases the result image now that the framed copy is drawn.
    m_transormationImage = Image();

    // Bubble 3: the sibling's icon and the closing line.
    const int h3 = longScreen ? 100 : 86;
    auto *b3 = new VelmSpecialAdBubble(QRect(0, 0, L.w, h3), v);
    bubbleLabel(ui::StringTable::text(isFree ? QStringLiteral("special ad bubble 3 free") : QStringLiteral("special ad bubble 3")),
                QRect(2 * L.f + 60, 0, L.w - 3 * L.f - 60, h3), b3);
    auto *icon = new ui::ImageView(QPixmap(), b3);
    icon->setGeometry(L.f, h3 / 2 - 30, 60, 60);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_current && !m_current->iconURL.isEmpty()) {
        const QUrl url(getIconPathWithBasePath(m_current->iconURL, scale));
        QPointer<ui::ImageView> target(icon);
        // The icon may be destroyed before loading ends; the QPointer copy turns that into a
        // no-op.
        ImageCache::shared().load(url, icon, [target, scale](const QImage &image) {
            if (!target || image.isNull())
                return;
            QPixmap pixmap = QPixmap::fromImage(image);
            pixmap.setDevicePixelRatio(scale);
            target->setImage(pixmap);
        });
    }
    // The free badge takes precedence over the new badge.
    const QString badge = isFree ? QStringLiteral("special-ad-badge-free.png")
                                 : (isNew ? QStringLiteral("special-ad-badge-new.png") : QString());
    if (!badge.isEmpty()) {
        auto *badgeView = new ui::ImageView(ui::BundleImage::pixmap(badge, m_device), b3);
        badgeView->sizeToFit();
        // Overlaps the icon's top-right corner: a third of the badge sticks out to the right and
        // two thirds of its height sit below the icon's top.
        badgeView->move(icon->geometry().right() + 1 - badgeView->width() * 2 / 3, icon->y() - badgeView->height() / 3);
        badgeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The flights in.
    const double y1 = L.top + 55 + h1 / 2.0;
    const double y2 = y1 + h1 / 2.0 + h2 / 2.0 + L.margin;
    const double y3 = y2 + h2 / 2.0 + h3 / 2.0 + L.margin;
    const struct {
        VelmSpecialAdBubble *bubble;
        int h;
        double y, delay;
    } flights[] = {{b1, h1, y1, 0.4}, {b2, h2, y2, 0.8}, {b3, h3, y3, 1.2}};
    for (const auto &fl : flights) {
        // Each bubble starts with its top at the bottom edge, centred horizontally, and flies up.
        // The 0.4, 0.8 and 1.2 s delays stagger the three.
        fl.bubble->move(qRound(W / 2.0 - L.w / 2.0), qRound(H + fl.h / 2.0 - fl.h / 2.0));
        fl.bubble->show();
        fl.bubble->animateToPoint(QPointF(W / 2.0, fl.y), fl.delay);
        // Every bubble opens the same store page.
        connect(fl.bubble, &QAbstractButton::clicked, this, &VelmSpecialAdViewController::openStore);
        m_bubbles << fl.bubble;
    }

    QPointer<VelmSpecialAdViewController> self(this);
    // The close button shows only after kCloseDelay; the QPointer guards a screen destroyed before
    // then.
    m_closeStep = Scheduler::current()->after(kCloseDelay, [self] {
        if (self)
            self->displayClose();
    });
}

QList<VelmSpecialAdBubble *> VelmSpecialAdViewController::bubbles() const
{
    QList<VelmSpecialAdBubble *> out;
    for (const auto &b : m_bubbles) {
        // Bubbles already destroyed are left out.
        if (b)
            out << b;
    }
    return out;
}

void VelmSpecialAdViewController::displayClose()
{
    // The step has run, so the destructor must not cancel it.
    m_closeStep = 0;
    // A second call adds no second button.
    if (m_closeButton)
        return;
    auto *button = new ui::ImageButton(ui::BundleImage::pixmap(QStringLiteral("special-ad-close.png"), m_device), QPixmap(), view());
    button->sizeToFit();
    button->move(10, 10);  // centred at (its width / 2 + 10, its height / 2 + 10)
    connect(button, &QAbstractButton::clicked, this, &VelmSpecialAdViewController::close);
    ui::ViewAlpha::setAlpha(button, 0.0);
    button->show();
    button->raise();
    ui::ViewAlpha::animate(button, 1.0, {.duration = 0.3});
    m_closeButton = button;
}

void VelmSpecialAdViewController::openStore()
{
    // No store sheet exists on this desktop: the store page opens in the browser.
    if (!m_current)
        return;
    const QString link = storeLink(storeWebAddress(), m_current->name, m_current->itunesId);
    if (link.isEmpty()) {
        Log::write(QStringLiteral("no store page for %1 (special ad)").arg(m_current->name));
        return;
    }
    // The view is given as parent only when it is loaded, so the view is not created just to open
    // a link.
    ui::LinkOpener::openLink(link, isViewLoaded() ? view() : nullptr);
}

void VelmSpecialAdViewController::close()
{
    closeAnimated(true);
}

void VelmSpecialAdViewController::closeAnimated(bool animated)
{
    ui::NavigationController *nav = navigationController();
    if (!nav)
        return;
    ui::ViewController *root = nav->rootViewController();
    // The root screen rechecks its ad banner before it is shown again.
    if (auto *screen = dynamic_cast<AdBannerCheckingScreen *>(root))
        screen->checkAdBanner();
    // The root becomes the navigation delegate if it is one; otherwise the delegate is cleared.
    nav->setDelegate(dynamic_cast<ui::NavigationControllerDelegate *>(root));
    nav->popToRootViewControllerAnimated(animated);
}

} // namespace velm
