/*
 * Builds the sheet's buttons in platform index order, then lays its box out either as a panel
 * across the bottom of the window or as a fixed-width panel beside an anchor rectangle. The
 * constructor fixes the indexes, and build, called by each show method, adds the title and the
 * buttons. layoutBox sizes and places the box according to m_anchored, which only showFromRect
 * sets.
 */
#include "ActionSheet.h"

#include "Animator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::ui {

ActionSheet::ActionSheet(const QString &title, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles)
    : PromptView(title, nullptr)
{
    // Indexes follow insertion order: destructive "Delete", others {"Share", "Copy"} and cancel
    // "Cancel" give Delete 0, Share 1, Copy 2, Cancel 3.
    if (!destructiveButtonTitle.isEmpty()) {
        m_destructiveIndex = 0;
        m_buttons.append(destructiveButtonTitle);
    }
    m_buttons.append(otherButtonTitles);
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = int(m_buttons.size());
        m_buttons.append(cancelButtonTitle);
    }
}

int ActionSheet::defaultButtonIndex() const
{
    // Picks the first button that is neither cancel nor destructive. With only a destructive
    // button and cancel, the loop finds none and Enter gets the cancel index.
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex && i != m_destructiveIndex)
            return i;
    }
    return m_cancelIndex;
}

void ActionSheet::build(bool withCancel)
{
    if (!m_title.isEmpty()) {
        auto *t = new QLabel(m_title, m_box);
        t->setTextFormat(Qt::PlainText);  // server text must never load as rich text
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        t->setStyleSheet(QStringLiteral("font-size: 13px; color: rgb(200, 186, 166);"));
        m_boxLayout->addWidget(t);
    }
    // The bold button is the one Enter answers: the action the sheet offers, or its cancel
    // button when it offers none but a delete.
    const int preferred = defaultButtonIndex();
    auto style = [this, preferred](int i) {
        if (i == m_destructiveIndex)
            return QStringLiteral("destructive");
        return i == preferred ? QStringLiteral("bold") : QStringLiteral("default");
    };
    // Cancel is skipped here so that it always comes last, after a 6-pixel gap, and only when
    // withCancel is set; showFromRect passes false.
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == m_cancelIndex)
            continue;
        m_boxLayout->addWidget(makeButton(i, style(i)));
    }
    if (withCancel && m_cancelIndex >= 0) {
        m_boxLayout->addSpacing(6);
        m_boxLayout->addWidget(makeButton(m_cancelIndex, style(m_cancelIndex)));
    }
}

void ActionSheet::showInView(QWidget *view, bool animated)
{
    build(true);
    attach(view, 0.4);
    if (animated) {
        const QPoint end = m_box->pos();
        m_box->move(end.x(), height());
        AnimationOptions options;
        options.duration = 0.3;
        options.curve = Curve::EaseOut;
        Animator::animate(m_box, "pos", end, options);
    }
}

void ActionSheet::showFromRect(const QRect &rect, QWidget *view, bool animated)
{
    (void)animated;
    build(false);
    m_anchored = true;
    // With a view, the rectangle moves from its coordinates to its window's; without one it is
    // taken as already in window coordinates.
    m_anchor = view ? QRect(view->mapTo(view->window(), rect.topLeft()), rect.size()) : rect;
    attach(view, 0.1);
}

void ActionSheet::layoutBox()
{
    // Anchored panels are 272 wide. Bottom panels span the window less 8 on each side, at least
    // 120: a 320-wide window gives 304.
    const int w = m_anchored ? 272 : std::max(width() - 16, 120);
    // Word-wrapped titles need the height for this width, which adjustSize does not ask for.
    const int h = m_boxLayout->hasHeightForWidth() ? m_boxLayout->totalHeightForWidth(w) : m_boxLayout->totalSizeHint().height();
    m_box->setFixedSize(w, h);
    if (!m_anchored) {
        m_box->move(8, height() - m_box->height() - 8);
        return;
    }
    // Below the rectangle when it fits, else above it; centred on it, kept inside the window.
    int x = m_anchor.center().x() - m_box->width() / 2;
    // The upper bound is at least 8 so the clamp range stays valid when the window is narrower
    // than the box plus margins. Example: window 320, anchor centre 300, box 272: x = 164, clamped
    // into 8..40, gives 40.
    x = std::clamp(x, 8, std::max(8, width() - m_box->width() - 8));
    int y = m_anchor.bottom() + 10;
    // When the box would pass the bottom margin it goes above the rectangle; max keeps its top on
    // screen even if it then overlaps the rectangle.
    if (y + m_box->height() > height() - 8)
        y = std::max(8, m_anchor.top() - 10 - m_box->height());
    m_box->move(x, y);
}

void ActionSheet::backdropTouched()
{
    // Only anchored sheets close on a backdrop touch, answering with the cancel index even though
    // their cancel button is not drawn.
    if (m_anchored)
        dismissWithClickedButtonIndex(m_cancelIndex, true);
}

} // namespace velm::ui
