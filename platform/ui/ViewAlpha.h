#pragma once
// The alpha of any view, as the phone's views have one: 1 draws the view as it is, 0 leaves it
// invisible (it still takes touches, as there). Backed by an opacity effect made on first use
// below 1.
//
//   ViewAlpha::animate(bar, 0.0, {.duration = 0.5});
//
// Thread safety: main thread only.
#include "Animator.h"

#include <QWidget>

namespace velm::ui {

class ViewAlpha {
public:
    static double alpha(const QWidget *view);
    static void setAlpha(QWidget *view, double alpha);
    // Animates the alpha from its current value, replacing an alpha animation of the view that
    // is still running (as the platform does); the animation stops with the view.
    static Animator::Id animate(QWidget *view, double to, const AnimationOptions &options,
                                std::function<void(bool finished)> done = {});
};

} // namespace velm::ui
