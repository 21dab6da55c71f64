#pragma once
// A non-blocking alert: title, message and buttons, centred over the window. Button indexes
// follow the platform: the cancel button is 0 when there is one, the other buttons follow in
// order. Two buttons stand side by side (cancel on the left); more are stacked, cancel last.
// The button Enter answers (defaultButtonIndex: the action offered) is the one drawn bold.
// The alert never grows past its window: a message too long for it scrolls in a box limited
// to the room that the title and the buttons leave, so they always stay reachable.
//
//   auto *alert = new AlertView(title, message, StringTable::text("ok"), {});
//   alert->setTag(1);
//   connect(alert, &PromptView::clickedButtonAtIndex, this, &Screen::alertClicked);
//   alert->present();
//
// Thread safety: main thread only.
#include "PromptView.h"

class QLabel;
class QScrollArea;

namespace velm::ui {

class AlertView : public PromptView {
    Q_OBJECT
public:
    // The least room kept between the box and the window's top and bottom edges.
    static constexpr int kWindowMargin = 12;

    // An empty cancel title means no cancel button.
    AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
              const QStringList &otherButtonTitles);
    QString message() const { return m_message; }
    // Shows the alert over the key window (or the window of host).
    void present(QWidget *host = nullptr);

    // The scrolling box of the message (null without a message).
    QScrollArea *messageArea() const { return m_messageArea; }

protected:
    void layoutBox() override;

private:
    QString m_message;
    QLabel *m_messageLabel = nullptr;
    QScrollArea *m_messageArea = nullptr;
};

} // namespace velm::ui
