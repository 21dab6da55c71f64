/*
 * Draws one filter tile and handles taps on a locked one. The lock state comes from
 * FiltersPanelServices on construction and on each activation; paintEvent reads it to choose frame
 * style, picture and caption. Picture and caption go into an offscreen layer whose alpha shadowOf
 * blurs into a shadow drawn beneath. startActivity and stopActivity add and remove a SmallSpinner
 * that redraws itself on Scheduler ticks, and displayLockedMessage raises an alert whose button 1
 * reaches alertClickedButtonAtIndex.
 */
#include "VelmFiltersIcon.h"

#include "AlertView.h"
#include "AppEvents.h"
#include "BundleImage.h"
#include "Clock.h"
#include "FiltersPanelServices.h"
#include "Log.h"
#include "StringTable.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velm {

// The small white spinner of a filter being computed: twelve spokes turning a step every
// 1/12 s, on the current Scheduler so tests see known frames.
class SmallSpinner : public QWidget {
public:
    static constexpr int kSide = 20;
    static constexpr int kSpokes = 12;

    explicit SmallSpinner(QWidget *parent) : QWidget(parent)
    {
        resize(kSide, kSide);
        // Clicks pass through to the icon beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        schedule();
    }
    ~SmallSpinner() override
    {
        // Cancels the next tick so no callback stays queued for a spinner that is gone.
        if (m_pending)
            Scheduler::current()->cancel(m_pending);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(kSide / 2.0, kSide / 2.0);
        for (int i = 0; i < kSpokes; ++i) {
            // The leading spoke is opaque; the ones behind it fade out.
            const int age = (m_step - i + kSpokes) % kSpokes;
            p.save();
            p.rotate(i * 360.0 / kSpokes);
            p.setPen(QPen(QColor(255, 255, 255, 255 - age * 200 / kSpokes), 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -4.5), QPointF(0, -8.5));
            p.restore();
        }
    }

private:
    void schedule()
    {
        QPointer<SmallSpinner> self(this);
        // The guarded pointer turns a tick that outlives the spinner into a no-op.
        m_pending = Scheduler::current()->after(1.0 / kSpokes, [self] {
            if (!self)
                return;
            self->m_pending = 0;
            self->m_step = (self->m_step + 1) % kSpokes;
            self->update();
            self->schedule();
        });
    }

    int m_step = 0;
    Scheduler::Id m_pending = 0;
};

namespace {

// A soft black shadow of a layer's alpha: three box blurs approach a Gaussian of the given
// blur (in pixels).
QImage shadowOf(const QImage &layer, double blur, double opacity)
{
    const int w = layer.width(), h = layer.height();
    std::vector<float> a(size_t(w) * size_t(h)), t(a.size());
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(line[x])) / 255.0f;
    }
    // The box radius is half the blur, rounded: blur 5 gives 3 (a window of 7), blur 10 gives 5,
    // blur 1 gives 1; blur 0 skips every pass and leaves the alpha unchanged.
    const int r = std::max(0, int(std::lround(blur / 2.0)));
    auto pass = [&](std::vector<float> &src, std::vector<float> &dst, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < n; ++i) {
                float sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int j = i + k;
                    // Samples past the edge are skipped, but the sum is still divided by the full
                    // window, so the shadow thins toward the image's edges.
                    if (j < 0 || j >= n)
                        continue;
                    sum += horizontal ? src[size_t(l) * size_t(w) + size_t(j)] : src[size_t(j) * size_t(w) + size_t(l)];
                }
                (horizontal ? dst[size_t(l) * size_t(w) + size_t(i)] : dst[size_t(i) * size_t(w) + size_t(l)]) =
                    sum / float(2 * r + 1);
            }
        }
    };
    // Each round blurs rows from a into t and then columns back into a, so a holds the result
    // after every round.
    for (int i = 0; i < 3 && r > 0; ++i) {
        pass(a, t, true);
        pass(t, a, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(layer.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a[size_t(y) * size_t(w) + size_t(x)] * opacity * 255)), 0, 255));
    }
    return out;
}

} // namespace

VelmFiltersIcon::VelmFiltersIcon(const FilterEntry &infos, const DeviceProfile &device, QWidget *parent)
    : QWidget(parent), m_infos(infos), m_device(device)
{
    resize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // m_isLocked starts false, so this redraws only when the entry is locked at creation.
    checkAvailability();
    // The sibling application may have been installed while this application was away.
    connect(&ui::AppEvents::instance(), &ui::AppEvents::didBecomeActive, this, &VelmFiltersIcon::checkAvailability);
}

VelmFiltersIcon::~VelmFiltersIcon() = default;

void VelmFiltersIcon::checkAvailability()
{
    bool locked = false;
    if (!m_infos.appUrl.isEmpty()) {
        // A malformed scheme counts as locked without the service being asked.
        const bool wellFormed = InstalledApplications::isWellFormedScheme(m_infos.appUrl);
        locked = !wellFormed || !FiltersPanelServices::installedApplications().canOpenScheme(m_infos.appUrl);
    }
    if (locked != m_isLocked) {
        m_isLocked = locked;
        update();
    }
}

void VelmFiltersIcon::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void VelmFiltersIcon::setTouched(bool touched)
{
    m_touched = touched;
    update();
}

void VelmFiltersIcon::setFreeBadge(const QPixmap &badge)
{
    m_freeBadge = badge;
    update();
}

void VelmFiltersIcon::setNewBadge(const QPixmap &badge)
{
    m_newBadge = badge;
    update();
}

void VelmFiltersIcon::startActivity()
{
    m_activity = true;
    update();
    if (!m_spinner) {
        m_spinner = new SmallSpinner(this);
        // Centres the 20-point spinner on (47, 40), over the picture.
        m_spinner->move(kWidth / 2 - SmallSpinner::kSide / 2, 40 - SmallSpinner::kSide / 2);
        m_spinner->show();
    }
}

void VelmFiltersIcon::stopActivity()
{
    // Deleting through the guarded pointer nulls it, so a later startActivity builds a fresh
    // spinner.
    if (m_spinner)
        delete m_spinner.data();
    m_activity = false;
    update();
}

QWidget *VelmFiltersIcon::activityIndicator() const
{
    return m_spinner;
}

void VelmFiltersIcon::displayLockedMessage()
{
    const QString app = m_infos.appName;
    // The name is data: it fills the table's placeholders and picks the message's key, and is
    // never read as a format of its own.
    const QString title = ui::StringTable::format(QStringLiteral("filters locked title"), {app});
    // The lowered name fills the key pattern, so each application has its own message entry in the
    // table.
    const QString messageKey = ui::StringTable::fill(QStringLiteral("filters message %@"), {app.toLower()});
    QStringList others;
    if (m_infos.appStoreUrl.isValid())
        others << ui::StringTable::text(QStringLiteral("filters locked app store button"));
    auto *alert = new ui::AlertView(title, ui::StringTable::text(messageKey),
                                    ui::StringTable::text(QStringLiteral("cancel")), others);
    QPointer<VelmFiltersIcon> self(this);
    // The alert may outlive the icon; the guarded pointer drops clicks that arrive after the icon
    // is gone.
    connect(alert, &ui::PromptView::clickedButtonAtIndex, this, [self](int index) {
        if (self)
            self->alertClickedButtonAtIndex(index);
    });
    alert->present(window());
}

void VelmFiltersIcon::alertClickedButtonAtIndex(int index)
{
    // Any index but 1, or an entry without a valid store address, does nothing.
    if (index != 1 || !m_infos.appStoreUrl.isValid())
        return;
    FiltersPanelServices::installedApplications().openUrl(m_infos.appStoreUrl, window());
}

QPixmap VelmFiltersIcon::picture() const
{
    if (m_isLocked)
        return ui::BundleImage::pixmap(QStringLiteral("icon_%1.png").arg(m_infos.appName.toLower()), m_device);
    return ui::BundleImage::pixmap(m_infos.image, m_device);
}

void VelmFiltersIcon::paintEvent(QPaintEvent *)
{
    const double w = width(), h = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The frame.
    QColor fill(0, 0, 0, 51), stroke(0, 0, 0, 102);
    // A normal tile has a 1-point line; selected makes it 3 and changes both colours; touched then
    // overrides both colours, selected or not.
    double lw = 1;
    if (m_selected) {
        fill = QColor(0, 0, 0, 102);
        stroke = QColor(212, 205, 199);
        lw = 3;
    }
    if (m_touched)
        fill = stroke = QColor(0, 0, 0, 102);
    QPen pen(stroke, lw);
    if (m_isLocked)
        pen.setDashPattern({4.0 / lw, 3.0 / lw});  // Qt counts dashes in pen widths
    QPainterPath frame;
    // Inset by half the line width so the whole stroke stays inside the widget: with lw 3 the path
    // runs from 1.5 to w - 1.5.
    frame.addRoundedRect(QRectF(lw / 2, lw / 2, w - lw, h - lw), kCornerRadius, kCornerRadius);
    p.fillPath(frame, fill);
    p.strokePath(frame, pen);

    // Picture and caption on their own layer, drawn over their soft shadow.
    const double dpr = devicePixelRatioF();
    // The layer is sized in device pixels, so the blur below works at screen resolution.
    QImage layer(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter l(&layer);
        l.setRenderHint(QPainter::Antialiasing);
        l.setRenderHint(QPainter::SmoothPixmapTransform);
        const double side = m_isLocked ? 57 : 85;
        const double top = m_isLocked ? 15 : 5;
        // Activity wins over disabled, and disabled over touched: a tile that is computing draws
        // at 0.4 whatever else holds.
        l.setOpacity(m_activity ? 0.4 : !m_infos.enabled ? 0.2 : m_touched ? 0.8 : 1.0);
        const QPixmap pm = picture();
        if (!pm.isNull())
            l.drawPixmap(QRectF((w - side) / 2, top, side, side), pm, QRectF(pm.rect()));
        l.setOpacity(1.0);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(m_isLocked ? 12 : 14);
        l.setFont(f);
        l.setPen(m_isLocked ? QColor(140, 121, 106) : QColor(191, 180, 172));
        // The caption box spans y h - 23 to h - 3, that is 87 to 107 in the 110-point tile.
        l.drawText(QRectF(0, h - 23, w, 20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   m_isLocked ? m_infos.appName : m_infos.name);
    }
    // The blur is scaled by dpr so it keeps its size in points; a touch tightens it from 5 to 1.
    // Drawn unshifted, the shadow spreads evenly around picture and text.
    p.drawImage(QPointF(0, 0), shadowOf(layer, (m_touched ? 1.0 : 5.0) * dpr, 0.6));
    p.drawImage(QPointF(0, 0), layer);

    if (m_isLocked) {
        // The free ribbon wins over the new one; an unlocked tile shows neither.
        const QPixmap &badge = !m_freeBadge.isNull() ? m_freeBadge : m_newBadge;
        if (!badge.isNull())
            p.drawPixmap(QPointF(0, 0), badge);
    }
}

} // namespace velm
