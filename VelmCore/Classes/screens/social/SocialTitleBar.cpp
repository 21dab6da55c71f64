#include "SocialTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velm {

namespace {

// A title too long for the space between the buttons ends in an ellipsis instead of running
// under them (album names come from the network and may be of any length).
class TitleLabel : public QLabel {
public:
    explicit TitleLabel(const QString &title) : m_title(title)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(title);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_title, Qt::ElideRight, width()));
    }

private:
    QString m_title;
};

} // namespace

QWidget *makeSocialTitleBar(const QString &title, QPushButton *leading, QPushButton *trailing)
{
    auto *bar = new QWidget;
    bar->setFixedHeight(44);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: #3b5491; color: white;"));
    auto *row = new QHBoxLayout(bar);
    auto *label = new TitleLabel(title);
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
