#pragma once
// The title bar of the social-network screens: the network's blue, 44 points high, with a bold
// centred title in plain text between a leading and an optional trailing button. Without a
// trailing button an equal space keeps the title centred.
#include <QString>

class QPushButton;
class QWidget;

namespace velm {

QWidget *makeSocialTitleBar(const QString &title, QPushButton *leading, QPushButton *trailing = nullptr);

} // namespace velm
