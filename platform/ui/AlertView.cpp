/*
 * Builds an alert's title, scrolling message and buttons once in the constructor, and fits the box
 * to the window whenever layoutBox runs. The constructor also chooses between a side-by-side row
 * and a stack of buttons. layoutBox first gives the message its full wrapped height. It then takes
 * back only what the box would need beyond the window, less kWindowMargin at top and bottom.
 */
#include "AlertView.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velm::ui {

AlertView::AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
                     const QStringList &otherButtonTitles)
    : PromptView(title, nullptr), m_message(message)
{
    // Cancel takes index 0 when present: cancel "Cancel" with others {"OK"} gives Cancel 0, OK 1.
    if (!cancelButtonTitle.isEmpty()) {
        m_buttons.append(cancelButtonTitle);
        m_cancelIndex = 0;
    }
    m_buttons.append(otherButtonTitles);

    if (!title.isEmpty()) {
        auto *t = new QLabel(title, m_box);
        t->setTextFormat(Qt::PlainText);  // server text must never load as rich text
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        t->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 17px;"));
        m_boxLayout->addWidget(t);
    }
    if (!message.isEmpty()) {
        // The horizontal bar is off and the widget resizes with the area, so the label wraps to
        // the area's width; its height is set in layoutBox.
        m_messageArea = new QScrollArea(m_box);
        m_messageArea->setObjectName(QStringLiteral("AlertMessageArea"));
        m_messageArea->setFrameShape(QFrame::NoFrame);
        m_messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_messageArea->setWidgetResizable(true);
        m_messageArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        m_messageArea->viewport()->setAutoFillBackground(false);
        // Created without a parent; setWidget makes the scroll area its owner.
        m_messageLabel = new QLabel(message);
        m_messageLabel->setTextFormat(Qt::PlainText);
        m_messageLabel->setAlignment(Qt::AlignCenter);
        m_messageLabel->setWordWrap(true);
        m_messageLabel->setStyleSheet(QStringLiteral("font-size: 14px;"));
        m_messageArea->setWidget(m_messageLabel);
        m_boxLayout->addWidget(m_messageArea);
    }
    m_boxLayout->addSpacing(4);
    const int n = numberOfButtons();
    // Two buttons stand side by side when both titles fit in half the box.
    QFont buttonFont = font();
    buttonFont.setPixelSize(15);
    buttonFont.setBold(true);
    const QFontMetrics fm(buttonFont);
    // A title fits when its width plus 24 pixels of padding is at most (270 - 28 - 8) / 2 = 117; a
    // 90-pixel title needs 114 and fits.
    auto fits = [&](int i) { return fm.horizontalAdvance(m_buttons[i]) + 24 <= (270 - 28 - 8) / 2; };
    // The bold button is the one Enter answers: the action the alert offers.
    const int preferred = defaultButtonIndex();
    auto style = [preferred](int i) { return i == preferred ? QStringLiteral("bold") : QStringLiteral("default"); };
    // Only exactly two buttons can share a row, kept in index order, so a cancel button (index 0)
    // sits on the left.
    if (n == 2 && fits(0) && fits(1)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(makeButton(0, style(0)));
        row->addWidget(makeButton(1, style(1)));
        m_boxLayout->addLayout(row);
    } else {
        // Stacked buttons keep index order except cancel, which is moved to the bottom.
        for (int i = 0; i < n; ++i) {
            if (i != m_cancelIndex)
                m_boxLayout->addWidget(makeButton(i, style(i)));
        }
        if (m_cancelIndex >= 0)
            m_boxLayout->addWidget(makeButton(m_cancelIndex, style(m_cancelIndex)));
    }
}

void AlertView::present(QWidget *host)
{
    attach(host, 0.4);
}

void AlertView::layoutBox()
{
    // The box is 270 wide, or the window width less 24 when that is smaller, never under 120.
    const int w = std::max(std::min(270, width() - 24), 120);
    // Word-wrapped texts need the height for this width, which adjustSize does not ask for.
    auto boxHeight = [this, w] {
        return m_boxLayout->hasHeightForWidth() ? m_boxLayout->totalHeightForWidth(w) : m_boxLayout->totalSizeHint().height();
    };
    if (m_messageArea) {
        const QMargins margins = m_boxLayout->contentsMargins();
        const int textWidth = w - margins.left() - margins.right();
        // The message's full wrapped height at the width left inside the layout's margins.
        const int full = m_messageLabel->heightForWidth(textWidth);
        // Set to full height first so that boxHeight measures the untruncated box and over is the
        // exact excess.
        m_messageArea->setFixedHeight(full);
        const int room = height() - 2 * kWindowMargin;
        const int over = boxHeight() - room;
        if (over > 0 && room > 0) {
            // The message gives up what does not fit; the rest of it scrolls (at least a line
            // stays visible).
            const int line = m_messageLabel->fontMetrics().lineSpacing();
            // Example: full 400, over 150 and line spacing 17 give 250. With over 395, 400 - 395 =
            // 5 is below one line, so 17 stays. A message shorter than a line keeps its full
            // height.
            m_messageArea->setFixedHeight(std::max(full - over, std::min(full, line)));
            m_messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        } else {
            m_messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    const int h = boxHeight();
    m_box->setFixedSize(w, h);
    // Centred in the window on both axes.
    m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}

} // namespace velm::ui
