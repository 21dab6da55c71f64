// The banner's drawing: the house banner (text or image) and the collection banner.
#include "AdBannerView.h"

#include "BundleImage.h"
#include "ContentServer.h"
#include "DeviceProfile.h"
#include "ImageButton.h"
#include "ImageCache.h"
#include "ImageView.h"
#include "Log.h"
#include "MoreAppsBadge.h"
#include "Settings.h"
#include "StringTable.h"
#include "ViewAlpha.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <cmath>

namespace velm {

namespace {

// key() appends the banner type, giving e.g. "adBannerLastAdDisplayed-home"; it holds the id of
// the last ad shown, which chooseHouseAd searches after.
constexpr const char *kLastDisplayedKey = "adBannerLastAdDisplayed-";

// A button that draws nothing of its own, or its image stretched over its frame.
class PlainButton : public QAbstractButton {
public:
    // With no image the button paints nothing, so it serves as an invisible touch surface;
    // collection icons arrive later through setImage, which repaints.
    explicit PlainButton(QWidget *parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    void setImage(const QPixmap &image)
    {
        m_image = image;
        update();
    }
    const QPixmap &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // A pressed button is drawn at 0.6 opacity as touch feedback.
        if (isDown())
            p.setOpacity(0.6);
        p.drawPixmap(rect(), m_image);
    }

private:
    QPixmap m_image;
};

// Each value is rounded on its own: centre (50, 24) and size (40, 40) give QRect(30, 4, 40, 40).
QRect centred(QPointF centre, QSizeF size)
{
    return QRect(int(std::lround(centre.x() - size.width() / 2)), int(std::lround(centre.y() - size.height() / 2)),
                 int(std::lround(size.width())), int(std::lround(size.height())));
}

QLabel *makeLabel(QWidget *parent, const QRect &frame, const QFont &font, const QColor &colour, Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    // Plain text means ad-supplied strings are never read as markup, and being transparent to the
    // mouse lets touches reach the button beneath.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(frame);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3); background: transparent;")
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue()));
    return label;
}

// Sets text on the label at the largest size (from the label's, down to 9) whose line fits the
// label's width; what still does not fit ends with an ellipsis.
void fitText(QLabel *label, const QString &text)
{
    QFont f = label->font();
    // Shrinks one pixel at a time: a 14-pixel line too wide for its label steps down until it fits
    // or reaches 9; eliding then trims whatever is still too long.
    while (f.pixelSize() > 9 && QFontMetricsF(f).horizontalAdvance(text) > label->width())
        f.setPixelSize(f.pixelSize() - 1);
    label->setFont(f);
    label->setText(QFontMetrics(f).elidedText(text, Qt::ElideRight, label->width()));
}

QFont systemFont(int pixels, bool bold)
{
    // The style hint picks a sans-serif fallback when that family is absent; the size is set in
    // pixels so fitText can step it.
    QFont f(QStringLiteral("Helvetica Neue"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

// Deleting the children also removes their own children. The QPointer fields are cleared by hand
// so a later decision starts from an empty view. Resetting m_imageLoad deletes the load's context
// object, which drops any pending image callback.
void AdBannerView::clean()
{
    QList<QWidget *> keep;
    // The advertising networks' views survive cleaning, so a shown network banner is not torn down
    // by a new decision.
    for (AdNetworkBanner *network : {m_admobBanner.get(), m_adView.get()})
        if (network && network->view())
            keep << network->view();
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!keep.contains(child))
            delete child;
    m_backgroundImageView = nullptr;
    m_text1 = nullptr;
    m_text2 = nullptr;
    m_drawnAd.reset();
    m_drawnIndex = -1;
    m_imageLoad.reset();
    // A home text strip gives its height back to the banner.
    if (m_type == QLatin1String("home"))
        resize(frameForType(m_type).size());
}

void AdBannerView::addCloseButton()
{
    const QPixmap image = ui::BundleImage::pixmap(QStringLiteral("ad-banner-bt-close.png"));
    QSize size = ui::BundleImage::pointSizeOf(image);
    if (size.isEmpty())
        size = QSize(30, 30);  // the button still answers when its image is missing
    auto *button = new ui::ImageButton(image, QPixmap(), this);
    // Placed 10 points from the right edge and 14 down; touching it calls close().
    button->setGeometry(width() - size.width() - 10, 14, size.width(), size.height());
    button->setObjectName(QStringLiteral("AdBannerClose"));
    button->setAccessibleName(ui::StringTable::text(QStringLiteral("close")));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QAbstractButton::clicked, this, &AdBannerView::close);
    button->show();
}

// Draws one house ad in a fixed stacking order: background (with the disc and letter painted in
// for text ads), labels, picture, a full-size touch button, then the close button on home. The ad
// is recorded as displayed and announced at once, except an image ad, which waits for its picture.
void AdBannerView::drawBanner(const QJsonObject &ad, int index)
{
    Log::write(QStringLiteral("5 object at index %1").arg(index));
    const QString t = ad.value(QLatin1String("type")).toString();
    const bool text = t == QLatin1String("text");
    const bool image = t == QLatin1String("image");
    const DeviceProfile &device = DeviceProfile::current();
    const bool home = m_type == QLatin1String("home");
    // A text banner is a strip laid out for the result banner's 48 points. On the home banner
    // the strip is as high as the close button reaches (its frame ends 58 points down), the
    // 48-point layout centred in it, so no dark box is left under the text.
    const QPixmap closeImage = ui::BundleImage::pixmap(QStringLiteral("ad-banner-bt-close.png"));
    QSize closeSize = ui::BundleImage::pointSizeOf(closeImage);
    if (closeSize.isEmpty())
        closeSize = QSize(30, 30);
    if (text && home)
        resize(width(), std::max(kTextLayoutHeight, 14 + closeSize.height()));
    const QSizeF size(width(), height());
    // Offsets the 48-point layout inside a taller strip: a 58-point home strip gives dy 5, so the
    // labels sit at 12 and 28.
    const double dy = text ? (size.height() - kTextLayoutHeight) / 2 : 0.0;
    const QPixmap arrow = ui::BundleImage::pixmap(QStringLiteral("ad-banner-arrow.png"));
    const QSizeF arrowSize = arrow.isNull() ? QSizeF(14, 36) : QSizeF(ui::BundleImage::pointSizeOf(arrow));
    // The chevron stands at the right edge, or just left of the home banner's close button.
    const double closeX = size.width() - closeSize.width() - 10;
    // Example: width 320 with a 30-point close button gives closeX 280, so a 14-by-36 chevron
    // starts at x 262, vertically centred.
    const QPointF arrowAt = home ? QPointF(closeX - arrowSize.width() - 4, (size.height() - arrowSize.height()) / 2)
                                 : QPointF(size.width() - 24, 6);

    // Only a scale of exactly 2 renders at 2; any other screen scale renders at 1.
    QImage background = backgroundImage(size, device.screenScale() == 2.0 ? 2.0 : 1.0);
    if (text) {
        QPainter p(&background);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double h = size.height();
        // For a 48-point strip x0 is 11 and y0 is 13, so the 22-point disc is centred at (22, 24),
        // with rings of 28 and 36 points around it.
        const double x0 = h / 2 - 13, y0 = h / 2 - 11;  // centred on the strip's height
        const QColor c = getColorFromArray(ad.value(QLatin1String("color"))).value_or(fixedDiscColor());
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(x0, y0, 22, 22));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 3));
        p.setOpacity(0.6);
        p.drawEllipse(QRectF(x0 - 3, y0 - 3, 28, 28));
        p.setOpacity(0.3);
        p.drawEllipse(QRectF(x0 - 7, y0 - 7, 36, 36));
        p.setOpacity(1.0);
        QFont letter(QStringLiteral("Baskerville"));
        letter.setStyleHint(QFont::Serif);
        letter.setBold(true);
        letter.setItalic(true);
        letter.setPixelSize(19);
        p.setFont(letter);
        // The letter is drawn in the background colour so it reads as cut out of the disc.
        p.setPen(backgroundColor());
        p.drawText(QRectF(x0 + 6.5, y0, 22, 24), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("i"));
        if (!arrow.isNull()) {
            // Only text ads get the chevron, drawn faintly at 0.15.
            p.setOpacity(0.15);
            p.drawPixmap(QRectF(arrowAt, arrowSize), arrow, QRectF(arrow.rect()));
        }
    }
    m_backgroundImageView = new ui::ImageView(QPixmap::fromImage(background), this);
    m_backgroundImageView->setGeometry(rect());
    m_backgroundImageView->show();

    // Recorded before any touch surface exists, so didTouch always acts on this ad, whatever a
    // later parse chooses.
    m_drawnAd = ad;
    m_drawnIndex = index;

    if (text) {
        // The labels end before the chevron (and so before the close button) and inside the
        // banner; their text is fitted to that width.
        const int labelWidth = std::max(20, std::min(260, int(std::floor(arrowAt.x())) - 4 - 45));
        const int top = int(std::lround(dy));
        m_text1 = makeLabel(this, QRect(45, 7 + top, labelWidth, 17), systemFont(14, false), QColor(128, 118, 106), Qt::AlignLeft);
        m_text2 = makeLabel(this, QRect(45, 23 + top, labelWidth, 17), systemFont(15, true), QColor(178, 172, 164), Qt::AlignLeft);
        for (QLabel *label : {m_text1.data(), m_text2.data()}) {
            // A black shadow offset one pixel up with no blur gives an engraved edge above each
            // line.
            auto *shadow = new QGraphicsDropShadowEffect(label);
            shadow->setColor(Qt::black);
            shadow->setOffset(0, -1);
            shadow->setBlurRadius(0);
            label->setGraphicsEffect(shadow);
            label->show();
        }
        const QJsonValue t1 = ad.value(QLatin1String("text1")), t2 = ad.value(QLatin1String("text2"));
        // A missing or non-string text leaves its label empty.
        fitText(m_text1, t1.isString() ? t1.toString() : QString());
        fitText(m_text2, t2.isString() ? t2.toString() : QString());
    }
    ui::ImageView *picture = nullptr;
    if (image) {
        picture = new ui::ImageView(QPixmap(), this);
        picture->setGeometry(rect());
        picture->setObjectName(QStringLiteral("AdBannerImage"));
        picture->show();
    }
    // Added after the background, labels and picture so it lies above them and takes every touch;
    // the home close button comes later and stays above it.
    auto *touch = new PlainButton(this);
    touch->setGeometry(rect());
    touch->setObjectName(QStringLiteral("AdBannerTouch"));
    connect(touch, &QAbstractButton::clicked, this, &AdBannerView::didTouch);
    touch->show();
    if (m_type == QLatin1String("home"))
        addCloseButton();

    const QString id = AdBannerChoice::adId(ad);
    // An ad without an id clears the stored key instead of storing an empty value. Only after that
    // is the banner marked loaded and announced.
    auto displayed = [this, id] {
        if (id.isNull())
            Settings::remove(key(kLastDisplayedKey));
        else
            Settings::setValue(key(kLastDisplayedKey), id);
        m_isLoaded = true;
        announce();
    };
    if (!image) {
        displayed();
        return;
    }
    // An image ad counts as displayed only once its image is there.
    const QUrl url = AdBannerChoice::imageUrl(ad, device.isTablet(), device.screenScale());
    // Without an address nothing is drawn or announced from here; the view is simply emptied.
    if (url.isEmpty()) {
        Log::write(QStringLiteral("no image address for this device (ad banner)"));
        clean();
        return;
    }
    // A fresh context per load: clean() or the next decision resets it, which drops a late image
    // from this decision.
    m_imageLoad = std::make_unique<QObject>();
    // The picture is held by QPointer, so a view deleted in the meantime is detected instead of
    // used.
    ImageCache::shared().load(url, m_imageLoad.get(), [this, ad, picture = QPointer<ui::ImageView>(picture), displayed](const QImage &img) {
        if (img.isNull() || !picture) {
            Log::write(QStringLiteral("the banner image could not be loaded (ad banner)"));
            // This callback's context is m_imageLoad: let it go after the call.
            m_imageLoad.release()->deleteLater();
            // A failed image passes over to the next eligible ad, while a good image whose view
            // has gone just empties the banner.
            if (img.isNull())
                passOver(ad);
            else
                clean();
            return;
        }
        picture->setImage(QPixmap::fromImage(img));
        displayed();
    });
}

// Returns false without drawing when the installed-apps check yields no list or an empty one.
// Otherwise it draws the background, one button per uninstalled app (capped per type) and
// placeholders for unused slots, plus the type's decorations and text.
bool AdBannerView::drawCollectionBanner()
{
    MoreAppsChecker checker;
    checker.parse();
    const std::optional<QList<MoreApp>> missing = checker.getNotInstalledApps();
    if (!missing || missing->isEmpty())
        return false;
    // Kept in m_apps because each button's handler opens m_apps[i] through openAppStore.
    m_apps = AdBannerChoice::processAppList(*missing, AdBannerChoice::collectionLimit(m_type));
    const int n = int(m_apps.size());
    const DeviceProfile &device = DeviceProfile::current();
    const double w = width(), h = height();
    const double scale = device.screenScale();

    m_backgroundImageView = new ui::ImageView(QPixmap::fromImage(backgroundImage(QSizeF(w, h), scale)), this);
    m_backgroundImageView->setGeometry(rect());
    m_backgroundImageView->show();

    const AdBannerChoice::CollectionLayout layout = AdBannerChoice::collectionLayout(m_type, n, QSizeF(w, h), device.isTablet());
    const bool home = m_type == QLatin1String("home");
    const QString base = ContentServer::baseAddress();
    const double side = layout.side;
    for (int i = 0; i < n; ++i) {
        const MoreApp &app = m_apps[i];
        auto *button = new PlainButton(this);
        button->setGeometry(centred(layout.buttonCentres.value(i), QSizeF(side, side)));
        button->setObjectName(QStringLiteral("AdBannerApp%1").arg(i));
        button->setAccessibleName(app.name);
        if (home) {
            auto *shadow = new QGraphicsDropShadowEffect(button);
            shadow->setColor(QColor(0, 0, 0, 77));  // opacity 0.3
            shadow->setOffset(0, 4);
            shadow->setBlurRadius(8);
            button->setGraphicsEffect(shadow);
        }
        // Icons load only when a server base address is known; the button is the load's context
        // and the QPointer is checked again, so a removed button is left alone.
        const QUrl icon = base.isEmpty() ? QUrl() : MoreAppsChecker::iconUrl(base, app.icon, scale);
        if (!icon.isEmpty()) {
            QPointer<PlainButton> target(button);
            ImageCache::shared().load(icon, button, [target](const QImage &img) {
                if (target && !img.isNull())
                    target->setImage(QPixmap::fromImage(img));
            });
        }
        connect(button, &QAbstractButton::clicked, this, [this, i] { openAppStore(i); });
        button->show();
        if (app.isFree || app.isNew) {
            // Badges are 35 points on home and 25 on result, pinned to the button's top-left
            // corner; a missing badge colour becomes an invalid QColor.
            const double b = home ? 35 : 25;
            const QRectF frame(button->x(), button->y(), b, b);
            auto *badge = app.isFree
                              ? new MoreAppsBadge(frame, checker.getFreeColorStart().value_or(QColor()),
                                                  checker.getFreeColorEnd().value_or(QColor()),
                                                  checker.getFreeTextColor().value_or(QColor()), checker.getFreeShadowOpacity(),
                                                  QStringLiteral("free"), this)
                              : new MoreAppsBadge(frame, checker.getNewColorStart().value_or(QColor()),
                                                  checker.getNewColorEnd().value_or(QColor()),
                                                  checker.getNewTextColor().value_or(QColor()), checker.getNewShadowOpacity(),
                                                  QStringLiteral("new"), this);
            // Transparent to the mouse so a tap on the badge still reaches the app button.
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setObjectName(QStringLiteral("AdBannerBadge%1").arg(i));
            badge->show();
        }
    }
    const QPixmap placeholder = ui::BundleImage::pixmap(QStringLiteral("ad-banner-collection-placeholder.png"));
    // The layout supplies placeholder slots separately from the app slots, each drawn at the same
    // side length.
    for (const QPointF &c : layout.placeholderCentres) {
        auto *view = new ui::ImageView(placeholder, this);
        view->setGeometry(centred(c, QSizeF(side, side)));
        view->setObjectName(QStringLiteral("AdBannerPlaceholder"));
        view->show();
    }
    // Each image is centred at its own point size and ignores touches; the view is returned so the
    // caller can name it.
    auto addImage = [this](const QString &name, QPointF centre, double alpha) {
        const QPixmap image = ui::BundleImage::pixmap(name);
        auto *view = new ui::ImageView(image, this);
        view->setGeometry(centred(centre, ui::BundleImage::pointSizeOf(image)));
        view->setAlpha(alpha);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->show();
        return view;
    };
    if (layout.homeDecorations) {
        addImage(QStringLiteral("ad-banner-collection-title.png"), *layout.titleCentre, 1.0)->setObjectName(QStringLiteral("AdBannerTitle"));
        if (layout.missingArrowCentre) {
            const QPointF a = *layout.missingArrowCentre;
            addImage(QStringLiteral("ad-banner-collection-arrow.png"), a, 0.4)->setObjectName(QStringLiteral("AdBannerArrow"));
            QLabel *label = makeLabel(this, centred(QPointF(w / 2, a.y() + 26), QSizeF(w, 20)), systemFont(15, false), Qt::white,
                                      Qt::AlignHCenter);
            label->setObjectName(QStringLiteral("AdBannerMissingText"));
            label->setText(ui::StringTable::format(QStringLiteral("ad banner missing text"),
                                                   {n == 1 ? QStringLiteral("one") : QString::number(n)}));
            ui::ViewAlpha::setAlpha(label, 0.4);
            label->show();
        }
        addCloseButton();
    }
    if (layout.resultText) {
        const QPixmap arrow = ui::BundleImage::pixmap(QStringLiteral("ad-banner-collection-arrow2.png"));
        const double aw = ui::BundleImage::pointSizeOf(arrow).width();
        ui::ImageView *view = addImage(QStringLiteral("ad-banner-collection-arrow2.png"),
                                       QPointF(layout.firstX + n * 55 - aw / 2, h / 2), 0.4);
        view->setObjectName(QStringLiteral("AdBannerArrow2"));
        // The text starts one pixel right of the arrow's frame, 13 points down, and is as wide as
        // the banner.
        QLabel *label = makeLabel(this, QRect(view->geometry().right() + 1, 13, int(w), 20), systemFont(15, false), Qt::white,
                                  Qt::AlignLeft);
        label->setObjectName(QStringLiteral("AdBannerResultText"));
        label->setText(ui::StringTable::text(QStringLiteral("ad banner result text")));
        ui::ViewAlpha::setAlpha(label, 0.4);
        label->show();
    }
    return true;
}

} // namespace velm
