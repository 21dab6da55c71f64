#include "AlertView.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm::ui {

AlertView::AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
                     const QStringList &otherButtonTitles)
    : PromptView(title, nullptr), m_message(message)
{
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
        auto *m = new QLabel(message, m_box);
        m->setTextFormat(Qt::PlainText);
        m->setAlignment(Qt::AlignCenter);
        m->setWordWrap(true);
        m->setStyleSheet(QStringLiteral("font-size: 14px;"));
        m_boxLayout->addWidget(m);
    }
    m_boxLayout->addSpacing(4);
    const int n = numberOfButtons();
    // Two buttons stand side by side when both titles fit in half the box.
    QFont buttonFont = font();
    buttonFont.setPixelSize(15);
    buttonFont.setBold(true);
    const QFontMetrics fm(buttonFont);
    auto fits = [&](int i) { return fm.horizontalAdvance(m_buttons[i]) + 24 <= (270 - 28 - 8) / 2; };
    if (n == 2 && fits(0) && fits(1)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(makeButton(0, m_cancelIndex == 0 ? QStringLiteral("bold") : QStringLiteral("default")));
        row->addWidget(makeButton(1, QStringLiteral("default")));
        m_boxLayout->addLayout(row);
    } else {
        for (int i = 0; i < n; ++i) {
            if (i != m_cancelIndex)
                m_boxLayout->addWidget(makeButton(i, QStringLiteral("default")));
        }
        if (m_cancelIndex >= 0)
            m_boxLayout->addWidget(makeButton(m_cancelIndex, QStringLiteral("bold")));
    }
}

void AlertView::present(QWidget *host)
{
    attach(host, 0.4);
}

void AlertView::layoutBox()
{
    const int w = std::max(std::min(270, width() - 24), 120);
    // Word-wrapped texts need the height for this width, which adjustSize does not ask for.
    const int h = m_boxLayout->hasHeightForWidth() ? m_boxLayout->totalHeightForWidth(w) : m_boxLayout->totalSizeHint().height();
    m_box->setFixedSize(w, h);
    m_box->move((width() - m_box->width()) / 2, (height() - m_box->height()) / 2);
}

} // namespace velm::ui
