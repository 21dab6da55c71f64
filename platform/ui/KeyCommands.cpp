/*
 * Maps a key pressed in a window to an action. Ctrl+Q and Ctrl+W close the window, and Escape and
 * Enter go to that window's frontmost visible PromptView. Failing a prompt, Escape clicks the
 * frontmost enabled button marked with a dynamic property. Buttons are marked by setEscapeButton
 * or created invisibly by addEscapeAction, whose optional condition is checked at every lookup.
 */
#include "KeyCommands.h"

#include "PromptView.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace velm::ui {

namespace {

const char *kEscapeProperty = "velmEscapeButton";

// A button with no size and no look: only Escape presses it, and only while its condition
// holds (none: always).
class EscapeAction : public QAbstractButton {
public:
    EscapeAction(QWidget *parent, std::function<bool()> applies) : QAbstractButton(parent), m_applies(std::move(applies)) {}
    // An empty condition counts as always true.
    bool applies() const { return !m_applies || m_applies(); }

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    std::function<bool()> m_applies;
};

// The last marked button met when walking the visible widgets in drawing order (children
// after their parent, later siblings above earlier ones): the one drawn in front.
QAbstractButton *frontMarkedButton(QWidget *widget)
{
    QAbstractButton *found = nullptr;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        const auto *action = dynamic_cast<const EscapeAction *>(button);
        // A button qualifies when it is marked and enabled, and, if it is an EscapeAction, when
        // its condition answers true.
        if (button->property(kEscapeProperty).toBool() && button->isEnabled() && (!action || action->applies()))
            found = button;
    }
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Hidden subtrees and separate windows such as dialogs are skipped whole, so nothing
        // inside them is pressed.
        if (!w || w->isHidden() || w->isWindow())
            continue;
        // A later match replaces an earlier one, so the last qualifying button in drawing order
        // wins; for example, a pushed screen's marked back button beats one on the screen under
        // it.
        if (QAbstractButton *b = frontMarkedButton(w))
            found = b;
    }
    return found;
}

PromptView *frontPrompt(QWidget *window)
{
    const QList<PromptView *> prompts = PromptView::visiblePrompts();
    // Walks from the end of the list and takes the first visible prompt belonging to this window.
    for (auto it = prompts.crbegin(); it != prompts.crend(); ++it) {
        if ((*it)->window() == window && (*it)->isVisible())
            return *it;
    }
    return nullptr;
}

} // namespace

void KeyCommands::setEscapeButton(QAbstractButton *button)
{
    if (button)
        button->setProperty(kEscapeProperty, true);
}

QAbstractButton *KeyCommands::addEscapeAction(QWidget *parent)
{
    return addEscapeAction(parent, {});
}

QAbstractButton *KeyCommands::addEscapeAction(QWidget *parent, std::function<bool()> applies)
{
    auto *action = new EscapeAction(parent, std::move(applies));
    action->setObjectName(QStringLiteral("escapeAction"));
    action->setFocusPolicy(Qt::NoFocus);
    // No size and no mouse input leave Escape as the only way to press it; show() keeps
    // frontMarkedButton from skipping it as hidden.
    action->setGeometry(0, 0, 0, 0);
    action->setAttribute(Qt::WA_TransparentForMouseEvents);
    setEscapeButton(action);
    action->show();
    return action;
}

QAbstractButton *KeyCommands::escapeButton(QWidget *window)
{
    return window && window->isVisible() ? frontMarkedButton(window) : nullptr;
}

bool KeyCommands::handleKey(QWidget *window, const QKeyEvent *event)
{
    if (!window || !event)
        return false;
    const int key = event->key();
    // KeypadModifier is dropped, so the keypad's Enter counts as an unmodified Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool escape = key == Qt::Key_Escape && mods == Qt::NoModifier;
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier;
    const bool quit = (key == Qt::Key_Q || key == Qt::Key_W) && mods == Qt::ControlModifier;
    if (!escape && !enter && !quit)
        return false;
    // A held key is reported as used without acting, so its repeats reach no other widget either.
    if (event->isAutoRepeat())
        return true;
    if (quit) {
        window->close();
        return true;
    }
    if (PromptView *prompt = frontPrompt(window)) {
        const int index = escape ? prompt->escapeButtonIndex() : prompt->defaultButtonIndex();
        // A negative index means the prompt has no button for this key; the key is still consumed.
        if (index >= 0)
            prompt->dismissWithClickedButtonIndex(index, true);
        return true;
    }
    if (escape) {
        if (QAbstractButton *button = escapeButton(window)) {
            button->click();
            return true;
        }
    }
    // Enter with no prompt, or Escape with no qualifying button, is left for other handlers.
    return false;
}

} // namespace velm::ui
