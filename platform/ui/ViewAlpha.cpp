/*
 * Gives any widget an alpha from 0 to 1 through a QGraphicsOpacityEffect, made only once the alpha
 * first drops below 1. animate tweens that alpha with the Animator and stores the running
 * animation's id in a property on the view, so a new alpha animation of the same view cancels the
 * one before it.
 */
#include "ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <algorithm>

namespace velm::ui {

double ViewAlpha::alpha(const QWidget *view)
{
    if (!view)
        return 0;
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect()))
        return effect->opacity();
    // Without an opacity effect a view draws fully, so its alpha is 1.
    return 1.0;
}

void ViewAlpha::setAlpha(QWidget *view, double alpha)
{
    if (!view)
        return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        // At full alpha with no effect yet, nothing is made, so views never faded keep drawing
        // without an effect.
        if (alpha >= 1.0)
            return;
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

namespace {
const char *const kRunning = "velmAlphaAnimation";
}

Animator::Id ViewAlpha::animate(QWidget *view, double to, const AnimationOptions &options,
                                std::function<void(bool finished)> done)
{
    if (!view)
        return 0;
    // A view that never ran an alpha animation has no property, and the cancel gets 0.
    Animator::cancel(view->property(kRunning).toULongLong());
    QPointer<QWidget> guard(view);
    // -1 marks "not read yet": the lambda is mutable so the first tick stores the starting alpha
    // in its own copy.
    double from = -1;
    const Animator::Id id = Animator::run(
        options,
        [guard, from, to](double t) mutable {
            if (!guard)
                return;
            if (from < 0)
                from = alpha(guard);  // read when the animation starts, after its delay
            // From 0.2 to 1.0 at t = 0.5 this sets 0.2 + 0.8 * 0.5 = 0.6.
            setAlpha(guard, from + (to - from) * t);
        },
        std::move(done), view);
    view->setProperty(kRunning, QVariant::fromValue<qulonglong>(id));
    return id;
}

} // namespace velm::ui
