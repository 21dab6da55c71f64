/*
 * Shows one digit 0..9 by sliding a tall strip of digit cells inside a view one cell in size, with
 * a shadow image kept on top. goToNumber works out where each strip copy must end, then moves them
 * at once or hands the moves to ui::Animator, whose completion reaches animationDidStop and then
 * the delegate. Stepping down to a smaller digit adds a second strip below the first so the pair
 * keeps moving up; later wraps swap which copy leads. Fake mode hides the strip behind a looping
 * blurred animation until cancelFake.
 */
#include "YearsNumberView.h"

#include "AnimatedImageView.h"
#include "BundleImage.h"
#include "ImageView.h"

#include <memory>
#include <utility>

namespace velm {

namespace {
const char *const kStrip = "years-numbers.png";
const char *const kShadow = "years-shadow.png";
constexpr int kBlurredCount = 9;

ui::ImageView *stripView(QWidget *parent)
{
    const QPixmap strip = ui::BundleImage::pixmap(QLatin1String(kStrip));
    auto *v = new ui::ImageView(strip, parent);
    v->sizeToFit();
    return v;
}
} // namespace

YearsNumberView::YearsNumberView(QWidget *parent) : QWidget(parent)
{
    resize(kWidth, kHeight);
    // Child widgets are clipped to this view, as the strip must be.
    m_numbers = stripView(this);
    m_numbers->move(0, 0);
    m_shadow = new ui::ImageView(ui::BundleImage::pixmap(QLatin1String(kShadow)), this);
    m_shadow->setGeometry(0, 0, kWidth, kHeight);
    // Raised so both strip copies stay beneath the shadow.
    m_shadow->raise();
}

// The id is cleared before cancel, so a completion that the cancel may run finds no matching step
// and does not call the delegate.
YearsNumberView::~YearsNumberView()
{
    // A step still running must not report into a counter that is going too.
    if (m_animation)
        ui::Animator::cancel(std::exchange(m_animation, 0));
}

void YearsNumberView::goToNumber(int n, bool animated)
{
    if (n < 0 || n > 9)
        return;
    const int h = height();
    // Wrap example: at 9 the strip sits at -198; going to 0 with a strip 220 high, the new leading
    // copy is placed at -198 + 220 = 22, then both move up 22 to 0 and -220.
    if (n < m_currentNumber) {
        if (!m_numbers2) {
            m_numbers2 = stripView(this);
            m_numbers2->lower();
            m_numbers2->show();
            m_first = m_numbers2;
            m_second = m_numbers;
        } else {
            // On a later wrap the trailing copy, which sits wholly above, is moved below the
            // leader and takes the lead.
            std::swap(m_first, m_second);
        }
        m_first->move(0, m_second->y() + m_second->height());
    }

    // The step that was running is cut short: its end is not this step's end.
    if (m_animation)
        ui::Animator::cancel(std::exchange(m_animation, 0));

    // Digit n starts n cell heights down the strip, so the leader's top goes to -n * h; n = 3 with
    // h = 22 gives -66.
    const int y = -n * h;
    struct Move {
        ui::ImageView *view;
        QPoint from, to;
    };
    QList<Move> moves;
    if (m_numbers2) {
        moves.append({m_first, m_first->pos(), QPoint(0, y)});
        moves.append({m_second, m_second->pos(), QPoint(0, y - m_second->height())});
    } else {
        moves.append({m_numbers, m_numbers->pos(), QPoint(0, y)});
    }
    // Set before any animation starts, so the next call judges a wrap from this digit even while
    // the scroll is still running.
    m_currentNumber = n;

    if (!animated) {
        for (const Move &m : moves)
            m.view->move(m.to);
        return;
    }
    ui::AnimationOptions options;
    options.duration = kStepDuration;
    options.curve = ui::Curve::EaseInOut;
    QPointer<YearsNumberView> self(this);
    // Shared so the completion, built before run returns the id, reads the id stored just after.
    auto id = std::make_shared<ui::Animator::Id>(0);
    *id = ui::Animator::run(
        options,
        [moves](double t) {
            // Each view moves on a straight line from its start at t 0 to its target at t 1,
            // rounded to whole points.
            for (const Move &m : moves)
                m.view->move(QPoint(qRound(m.from.x() + (m.to.x() - m.from.x()) * t),
                                    qRound(m.from.y() + (m.to.y() - m.from.y()) * t)));
        },
        [self, id](bool finished) {
            // Only the step still current reports; one cut short by a newer step is dropped.
            if (!self || self->m_animation != *id)
                return;
            self->m_animation = 0;
            self->animationDidStop(finished);
        },
        this);
    m_animation = *id;
}

void YearsNumberView::animationDidStop(bool finished)
{
    (void)finished;
    // finished changes nothing here; only count-up digits report, and the delegate's answer is not
    // used.
    if (m_isCountUp && m_delegate)
        m_delegate->digitAnimDidStop();
}

QList<int> YearsNumberView::fakeFrameOrder(int flag)
{
    QList<int> order;
    const int start = flag != 0 ? 4 : 0;
    for (int i = 0; i < kBlurredCount; ++i)
        order.append((start + i) % kBlurredCount);
    return order;
}

void YearsNumberView::convertToFakeVersion(int flag)
{
    // Deleting through the guarded pointer nulls it, so a later call finds nothing left to delete.
    if (m_fakeNumber)
        delete m_fakeNumber.data();
    auto *fake = new ui::AnimatedImageView(ui::BundleImage::pixmap(QStringLiteral("years-number-blurred-0.png")), this);
    fake->sizeToFit();
    QList<QPixmap> frames;
    for (int i : fakeFrameOrder(flag))
        frames.append(ui::BundleImage::pixmap(QStringLiteral("years-number-blurred-%1.png").arg(i)));
    fake->setAnimationImages(frames);
    fake->setAnimationDuration(0);
    fake->stackUnder(m_shadow);
    fake->show();
    fake->startAnimating();
    m_fakeNumber = fake;
    m_numbers->hide();
}

void YearsNumberView::cancelFake()
{
    if (m_fakeNumber)
        delete m_fakeNumber.data();
    m_numbers->show();
}

} // namespace velm
