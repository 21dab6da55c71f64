/*
 * Puts a dimmed backdrop over a whole window with a styled box of buttons, and stacks such prompts
 * per window. A file-local registry holds every live, undismissed prompt, oldest first: attach
 * appends the new prompt and hides the visible ones under it in the same parent, and dismissal or
 * deletion removes it and shows the newest remaining one again through revealFront. A button click
 * runs dismissWithClickedButtonIndex, which sends the two signals in order and then deletes the
 * prompt, either on the scheduler's next step or when its fade ends. Subclasses build the box's
 * contents and place it through layoutBox.
 */
#include "PromptView.h"

#include "Animator.h"
#include "AppWindow.h"
#include "Clock.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velm::ui {

namespace {
// A function-local static, so the list exists on first use. Entries are QPointers, so a prompt
// deleted elsewhere reads as null and each loop over the list skips it.
QList<QPointer<PromptView>> &registry()
{
    static QList<QPointer<PromptView>> list;
    return list;
}

// The panels' look: warm dark with cream text, matching the home screen. The box and its
// border are opaque: text of the screen behind would mix with the prompt's own.
const char *kBoxStyle =
    "#PromptBox { background: rgb(38, 29, 24); border: 1px solid rgb(140, 124, 92);"
    " border-radius: 12px; }"
    "#PromptBox QLabel { color: rgb(240, 232, 218); background: transparent; }"
    "#PromptBox QPushButton { color: rgb(232, 214, 170); background: rgba(255, 255, 255, 18);"
    " border: 1px solid rgba(212, 190, 140, 90); border-radius: 8px; padding: 9px 6px;"
    " font-size: 15px; }"
    "#PromptBox QPushButton:pressed { background: rgba(212, 190, 140, 90); }"
    "#PromptBox QPushButton[promptStyle=\"bold\"] { font-weight: bold; }"
    "#PromptBox QPushButton[promptStyle=\"destructive\"] { color: rgb(255, 110, 96); font-weight: bold; }";
} // namespace

PromptView::PromptView(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("PromptBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(QString::fromLatin1(kBoxStyle));
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(14, 14, 14, 12);
    m_boxLayout->setSpacing(8);
}

PromptView::~PromptView()
{
    // Worked out before the removal below: only a prompt still in the registry, not dismissed and
    // not hidden under another, was the front one. A dismissed prompt has already shown the one
    // under it.
    const bool wasFront = !m_dismissed && !m_hiddenUnder && registry().contains(QPointer<PromptView>(this));
    registry().removeAll(QPointer<PromptView>(this));
    // Looks for a prompt of the same parent that is waiting hidden under this one.
    const bool anyUnder = std::any_of(registry().cbegin(), registry().cend(), [this](const QPointer<PromptView> &p) {
        return p && p->m_hiddenUnder && p->parentWidget() == parentWidget();
    });
    if (wasFront && anyUnder) {
        // Gone without an answer: the prompt under it comes back, once the deletion (perhaps
        // of the whole window) has ended.
        QPointer<QWidget> parent(parentWidget());
        // The parent is held by a QPointer, so if the whole window is being deleted the deferred
        // call finds it null and does nothing.
        Scheduler::current()->after(0, [parent] {
            if (parent)
                revealFront(parent);
        });
    }
}

// Walks from the newest entry back and stops at the first live prompt of this parent, whether or
// not it had to show it, so only the newest prompt can come back.
void PromptView::revealFront(QWidget *parent)
{
    const QList<QPointer<PromptView>> &prompts = registry();
    for (auto it = prompts.crbegin(); it != prompts.crend(); ++it) {
        PromptView *p = it->data();
        if (!p || p->parentWidget() != parent)
            continue;
        if (p->m_hiddenUnder) {
            p->m_hiddenUnder = false;
            p->show();
            p->raise();
        }
        return;
    }
}

// Matches on the promptIndex property set by makeButton rather than on list position, since a
// subclass may not draw a button for every index.
QPushButton *PromptView::buttonAtIndex(int index) const
{
    for (QPushButton *b : m_buttonWidgets) {
        if (b->property("promptIndex").toInt() == index)
            return b;
    }
    return nullptr;
}

int PromptView::escapeButtonIndex() const
{
    if (m_cancelIndex >= 0)
        return m_cancelIndex;
    // With no cancel button, Escape answers only a single-button prompt: one button gives 0, two
    // or more give -1.
    return numberOfButtons() == 1 ? 0 : -1;
}

int PromptView::defaultButtonIndex() const
{
    // The first index that is not the cancel index: with cancel at 0 and three buttons this gives
    // 1. With one button that is the cancel button, the loop finds nothing and the cancel index is
    // returned; with no buttons, -1.
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelIndex)
            return i;
    }
    return m_cancelIndex;
}

QPushButton *PromptView::makeButton(int index, const QString &style)
{
    // Titles are data (some come from a server): an "&" is shown as it stands, never taken as
    // a shortcut marker.
    QString shown = m_buttons.value(index);
    // Qt reads a single "&" as a mnemonic marker; doubling it makes "Save & Quit" show as written.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto *b = new QPushButton(shown, m_box);
    b->setProperty("promptIndex", index);
    b->setProperty("promptStyle", style);
    b->setCursor(Qt::PointingHandCursor);
    // No focus, so keys go to the prompt's own handling and not to a focused button.
    b->setFocusPolicy(Qt::NoFocus);
    // A touch always dismisses with the fade; the index is captured by value, so each button
    // answers with its own index.
    connect(b, &QPushButton::clicked, this, [this, index] { dismissWithClickedButtonIndex(index, true); });
    m_buttonWidgets.append(b);
    return b;
}

void PromptView::attach(QWidget *host, double dim)
{
    m_dim = dim;
    // With no host the key window is used; if neither exists the prompt stays in the parent given
    // to the constructor.
    QWidget *window = host ? host->window() : AppWindow::keyWindow();
    if (window) {
        setParent(window);
        setGeometry(window->rect());
    }
    // The prompts already up in this window wait, hidden, under this one.
    for (const auto &p : registry()) {
        // The parentWidget() check keeps a prompt with no parent from hiding other parentless
        // prompts.
        if (p && p != this && parentWidget() && p->parentWidget() == parentWidget() && !p->isHidden()) {
            p->m_hiddenUnder = true;
            p->hide();
        }
    }
    // Appended last, so the end of the registry is the front prompt, which revealFront depends on.
    registry().append(this);
    show();
    raise();
    layoutBox();
}

QList<PromptView *> PromptView::visiblePrompts()
{
    QList<PromptView *> out;
    for (const auto &p : registry()) {
        if (p)
            out.append(p.data());
    }
    return out;
}

void PromptView::dismissWithClickedButtonIndex(int index, bool animated)
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    // Taken out of the registry at once, so visiblePrompts and revealFront no longer see it while
    // it fades.
    registry().removeAll(QPointer<PromptView>(this));
    // The fading prompt lets presses through to the prompt or screen below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_hiddenUnder && parentWidget()) {
        // The prompt under this one comes back; this one fades out above it.
        revealFront(parentWidget());
        raise();
    }
    // A handler of either signal may delete this prompt; the guard is checked after each emit
    // before any member is used.
    QPointer<PromptView> self(this);
    // An index outside the buttons (such as -1) still dismisses but sends only
    // didDismissWithButtonIndex.
    if (index >= 0 && index < m_buttons.size())
        emit clickedButtonAtIndex(index);
    if (!self)
        return;
    emit didDismissWithButtonIndex(index);
    if (!self)
        return;
    if (!animated) {
        hide();
        // Deleted on the next step rather than here, since this may be running inside the button's
        // own clicked handler.
        Scheduler::current()->after(0, [self] { delete self.data(); });
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    AnimationOptions options;
    options.duration = 0.2;
    Animator::run(options, [effect](double t) { effect->setOpacity(1.0 - t); },
                  [self](bool) { delete self.data(); }, this);
}

void PromptView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The default dim of 0.4 gives black at alpha 102 over the window.
    p.fillRect(rect(), QColor(0, 0, 0, int(m_dim * 255)));
}

void PromptView::mousePressEvent(QMouseEvent *event)
{
    // Only presses outside the box reach backdropTouched; each press is accepted, so none passes
    // on to the parent widget under the backdrop.
    if (!m_box->geometry().contains(event->position().toPoint()))
        backdropTouched();
    event->accept();
}

void PromptView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBox();
}

} // namespace velm::ui
