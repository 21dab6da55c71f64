#pragma once
// What alerts and action sheets share: a panel of buttons over the whole window, answered
// without any nested event loop. The answer arrives as the signal clickedButtonAtIndex; tests
// find the prompts on screen through visiblePrompts() and answer them with
// dismissWithClickedButtonIndex, as a touch would.
//
// A prompt deletes itself once dismissed (on the scheduler's next step, or after its fade).
//
// Prompts stack: one presented while another is up in the same window hides the one under it
// (its box would show beside or through the new one) until the new one is answered or gone;
// only the front prompt is ever legible.
//
// Thread safety: main thread only.
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace velm::ui {

class PromptView : public QWidget {
    Q_OBJECT
public:
    ~PromptView() override;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QString title() const { return m_title; }
    int numberOfButtons() const { return int(m_buttons.size()); }
    QString buttonTitleAtIndex(int index) const { return m_buttons.value(index); }
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return m_cancelIndex; }
    // The button Escape answers: the cancel button, or the only button; -1 when none.
    int escapeButtonIndex() const;
    // The button Enter answers: the first button that neither cancels nor destroys (the action
    // the prompt offers), else the cancel button, else the only button; -1 when none.
    virtual int defaultButtonIndex() const;
    // The on-screen button of an index (null when it is not drawn, or out of range).
    QPushButton *buttonAtIndex(int index) const;

    // Sends clickedButtonAtIndex (for an index of a button) and removes the prompt. A prompt
    // already dismissed ignores further calls.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // Prompts on screen, oldest first (those under the front one included, though hidden).
    static QList<PromptView *> visiblePrompts();

signals:
    void clickedButtonAtIndex(int index);
    void didDismissWithButtonIndex(int index);

protected:
    PromptView(const QString &title, QWidget *parent);
    // Covers the window of host (or the key window) with the dimmed backdrop and shows the box.
    void attach(QWidget *host, double dim);
    // A touch on the backdrop outside the box.
    virtual void backdropTouched() {}
    // A button of the box for the given index; style: "default", "bold" (the button Enter
    // answers, and only that one), "destructive".
    QPushButton *makeButton(int index, const QString &style);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Places the box in the prompt's rectangle.
    virtual void layoutBox() = 0;

    QWidget *m_box = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
    QStringList m_buttons;
    int m_cancelIndex = -1;
    QString m_title;

private:
    // Shows again the newest prompt left in the same parent when this one hid it.
    static void revealFront(QWidget *parent);

    int m_tag = 0;
    double m_dim = 0.4;
    bool m_dismissed = false;
    bool m_hiddenUnder = false;  // hidden under a newer prompt
    QList<QPushButton *> m_buttonWidgets;
};

} // namespace velm::ui
