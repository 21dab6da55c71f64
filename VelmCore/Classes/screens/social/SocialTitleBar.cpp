#include "SocialTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velm {

QWidget *makeSocialTitleBar(const QString &title, QPushButton *leading, QPushButton *trailing)
{
    auto *bar = new QWidget;
    bar->setFixedHeight(44);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: #3b5491; color: white;"));
    auto *row = new QHBoxLayout(bar);
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 17px;"));
    row->addWidget(leading);
    row->addWidget(label, 1);
    if (trailing)
        row->addWidget(trailing);
    else
        row->addSpacing(leading->sizeHint().width());
    return bar;
}

} // namespace velm
