/*
 * Builds the whole panel in the constructor from the checker's two lists. It adds a darkening
 * layer and a content layer that cover the screen, then the sheet image, a 320-point column
 * centred across the screen that holds the titles and icons, the close button and the footer.
 * Installed applications come first, and the not-installed title is placed wherever the first
 * group ends. Only not-installed icons get badge colours. showAnimated and hideAnimated move only
 * the content layer and fade only the darkening layer, so the two layers must stay separate
 * siblings.
 */
#include "MoreAppsPannel.h"

#include "Animator.h"
#include "BundleImage.h"
#include "DeviceProfile.h"
#include "ImageView.h"
#include "KeyCommands.h"
#include "MoreAppsChecker.h"
#include "MoreAppsIcon.h"
#include "StringTable.h"
#include "ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace velm {

namespace {

// Grid geometry in points: four columns 75 apart and rows 79 apart, with icon rows starting 48
// below their group's title.
constexpr int kColumns = 4;
constexpr double kColumnStep = 75.0;
constexpr double kRowStep = 79.0;
constexpr double kIconsBelowTitle = 48.0;
constexpr double kGroupGap = 93.4;  // from the top of a group's last row to the next title

// A view filled with one colour (alpha included).
class FilledView : public QWidget {
public:
    FilledView(const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// A plain button showing its image at the image's size, centred in its frame.
class CentredImageButton : public QAbstractButton {
public:
    CentredImageButton(const QPixmap &image, QWidget *parent) : QAbstractButton(parent), m_image(image) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is drawn at its point size, not its pixel size, and centred; the close
        // button's frame is 10 points larger, which leaves 5 points of touch margin on each side.
        const QSizeF size = ui::BundleImage::pointSizeOf(m_image);
        const QRectF at(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
        if (isDown())
            p.setOpacity(0.6);
        p.drawPixmap(at, m_image, QRectF(m_image.rect()));
    }

private:
    QPixmap m_image;
};

// The largest font size (down from the label's) whose text fits the label's width.
void shrinkToFit(QLabel *label)
{
    QFont f = label->font();
    double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
    // Steps down half a unit while the text is wider than the label, never below 6. With pixel
    // sizes, int() truncates, so 30 goes to 29, 29, 28, 28 and so on.
    while (size > 6.0 && QFontMetricsF(f).horizontalAdvance(label->text()) > label->width()) {
        size -= 0.5;
        if (f.pixelSize() > 0)
            f.setPixelSize(int(size));
        else
            f.setPointSizeF(size);
    }
    label->setFont(f);
}

QRect frameOf(double x, double y, double w, double h)
{
    // Each value is rounded to the nearest integer on its own; for example, a column x of 375 / 2
    // - 160 = 27.5 becomes 28.
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h)));
}

} // namespace

QLabel *MoreAppsPannel::createLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(0, 0, 0, 0);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QFont f(QStringLiteral("Helvetica Neue"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(30);
    label->setFont(f);
    return label;
}

MoreAppsPannel::MoreAppsPannel(MoreAppsChecker *checker, QWidget *parent) : QWidget(parent)
{
    const DeviceProfile &device = DeviceProfile::current();
    const double W = device.screenPoints.width(), H = device.screenPoints.height();
    const double m = device.isTablet() ? 220.0 : 95.0;
    setGeometry(frameOf(0, 0, W, H));
    setAttribute(Qt::WA_TranslucentBackground);
    QWidget::hide();

    m_backgroundDark = new FilledView(QColor(0, 0, 0, 153), this);  // black at 0.6
    m_backgroundDark->setGeometry(rect());
    m_content = new QWidget(this);
    m_content->setGeometry(rect());
    m_content->setAttribute(Qt::WA_TranslucentBackground);

    auto *sheet = new ui::ImageView(ui::BundleImage::pixmap(ui::BundleImage::deviceName(QStringLiteral("moreapps-background.png"))), m_content);
    // The sheet starts 75 points below the top of the content layer, so the dark layer shows above
    // it.
    sheet->setGeometry(frameOf(0, 75, W, H - 75));
    m_column = new QWidget(m_content);
    m_column->setGeometry(frameOf(W / 2 - 160, 0, 320, H));
    m_column->setAttribute(Qt::WA_TranslucentBackground);

    const QPixmap closeImage = ui::BundleImage::pixmap(QStringLiteral("moreapps-bt-close.png"));
    const QSize closeSize = ui::BundleImage::pointSizeOf(closeImage);
    const double iw = closeSize.width(), ih = closeSize.height();
    auto *close = new CentredImageButton(closeImage, m_content);
    // The close button lives in the content layer, not the column; its frame ends 8 points from
    // the right screen edge, at height m.
    close->setGeometry(frameOf(W - iw - 18, m, iw + 10, ih + 10));
    close->setCursor(Qt::PointingHandCursor);
    close->setAccessibleName(ui::StringTable::text(QStringLiteral("close")));
    connect(close, &QAbstractButton::clicked, this, &MoreAppsPannel::hideAnimated);
    ui::KeyCommands::setEscapeButton(close);
    m_close = close;

    m_footer = new QLabel(m_content);
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setGeometry(frameOf(0, H - 25, W, 20));
    m_footer->setAlignment(Qt::AlignCenter);
    QFont footerFont = m_footer->font();
    footerFont.setPixelSize(13);
    m_footer->setFont(footerFont);
    m_footer->setStyleSheet(QStringLiteral("color: rgb(102, 102, 102); background: transparent;"));
    m_footer->setText(ui::StringTable::text(QStringLiteral("more apps footer")));

    // Rows of four from the top y; the last row padded with placeholders.
    auto placeGroup = [this](const QList<MoreApp> &apps, bool installed, double top, QList<MoreAppsIcon *> *icons,
                             const std::function<void(MoreAppsIcon *)> &decorate) {
        // Rounds up to a multiple of four: 5 apps give 8 tiles, the last three being placeholders
        // without infos, so every row is complete.
        const qsizetype padded = (apps.size() + kColumns - 1) / kColumns * kColumns;
        for (qsizetype k = 0; k < padded; ++k) {
            const std::optional<MoreApp> infos = k < apps.size() ? std::optional<MoreApp>(apps[k]) : std::nullopt;
            auto *icon = new MoreAppsIcon(infos, installed, m_column);
            // Tile k sits in column k % 4 and row k / 4. With top 95, k = 5 puts the icon square
            // at (93, 222) in the column.
            icon->placeAt(QPointF(18 + kColumnStep * double(k % kColumns), top + kIconsBelowTitle + kRowStep * double(k / kColumns)));
            if (infos && decorate)
                decorate(icon);
            icons->append(icon);
        }
    };

    // Without a checker, or without a parsed document, both groups are empty and only the layers,
    // close button and footer are built.
    const QList<MoreApp> installed = checker ? checker->getInstalledApps().value_or(QList<MoreApp>()) : QList<MoreApp>();
    const QList<MoreApp> notInstalled = checker ? checker->getNotInstalledApps().value_or(QList<MoreApp>()) : QList<MoreApp>();
    double nextTop = m;
    if (!installed.isEmpty()) {
        m_installedTitle = createLabel(m_column);
        // Narrowed by the close button's frame width, because both start at height m.
        m_installedTitle->setGeometry(frameOf(18, m, 284 - (iw + 10), 40));
        m_installedTitle->setText(ui::StringTable::text(QStringLiteral("more apps installed title")));
        m_installedTitle->setStyleSheet(QStringLiteral("color: rgb(157, 157, 157); background: transparent;"));
        shrinkToFit(m_installedTitle);
        placeGroup(installed, true, m, &m_installedIcons, {});
        const qsizetype rows = (installed.size() + kColumns - 1) / kColumns;
        // The next title starts 93.4 below the top of this group's last row. For example, 5
        // installed apps on a phone give 2 rows and 95 + 48 + 79 + 93.4 = 315.4, which frameOf
        // rounds to 315.
        nextTop = m + kIconsBelowTitle + kRowStep * double(rows - 1) + kGroupGap;
    }
    if (!notInstalled.isEmpty()) {
        m_notInstalledTitle = createLabel(m_column);
        m_notInstalledTitle->setGeometry(frameOf(18, nextTop, 284, 40));
        m_notInstalledTitle->setText(ui::StringTable::text(QStringLiteral("more apps not installed title")));
        // checker is non-null here, because notInstalled is empty without one. The title takes the
        // list's new-badge start colour when present, else the label's default colour.
        if (const auto c = checker->getNewColorStart())
            m_notInstalledTitle->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3); background: transparent;")
                                                   .arg(c->red())
                                                   .arg(c->green())
                                                   .arg(c->blue()));
        shrinkToFit(m_notInstalledTitle);
        const auto colour = [](const std::optional<QColor> &c) { return c.value_or(QColor()); };
        const MoreAppsChecker &list = *checker;
        placeGroup(notInstalled, false, nextTop, &m_notInstalledIcons, [&list, &colour](MoreAppsIcon *icon) {
            // Only free or new entries are decorated. The colours are copied before
            // checkFreeOrNew(), which reads them when it builds the badge; a missing list colour
            // arrives as an invalid QColor.
            if (!(icon->infos()->isNew || icon->infos()->isFree))
                return;
            icon->newColorStart = colour(list.getNewColorStart());
            icon->newColorEnd = colour(list.getNewColorEnd());
            icon->newTextColor = colour(list.getNewTextColor());
            icon->freeColorStart = colour(list.getFreeColorStart());
            icon->freeColorEnd = colour(list.getFreeColorEnd());
            icon->freeTextColor = colour(list.getFreeTextColor());
            icon->newShadowOpacity = list.getNewShadowOpacity();
            icon->freeShadowOpacity = list.getFreeShadowOpacity();
            icon->checkFreeOrNew();
        });
    }
}

void MoreAppsPannel::showAnimated()
{
    // Before the panel becomes visible, the content layer is placed one full height below (off
    // screen) and the dark layer is set to zero alpha.
    m_content->move(0, m_content->height());
    QWidget::show();
    raise();
    ui::ViewAlpha::setAlpha(m_backgroundDark, 0.0);
    const ui::AnimationOptions options{.duration = kSlideSeconds, .delay = 0.0, .curve = ui::Curve::EaseInOut};
    ui::Animator::animate(m_content, "pos", QPoint(0, 0), options);
    ui::ViewAlpha::animate(m_backgroundDark, 1.0, options);
}

void MoreAppsPannel::hideAnimated()
{
    const ui::AnimationOptions options{.duration = kSlideSeconds, .delay = 0.0, .curve = ui::Curve::EaseInOut};
    // Slides to the parent's height (the panel's own when it has no parent) and hides the panel in
    // the completion callback, whatever flag that callback receives.
    ui::Animator::animate(m_content, "pos", QPoint(m_content->x(), parentWidget() ? parentWidget()->height() : height()), options,
                          [this](bool) { QWidget::hide(); });
    ui::ViewAlpha::animate(m_backgroundDark, 0.0, options);
}

void MoreAppsPannel::mousePressEvent(QMouseEvent *event)
{
    // Accepting every press and release keeps touches on empty areas and on placeholder tiles from
    // reaching the widgets underneath.
    event->accept();
}

void MoreAppsPannel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace velm
