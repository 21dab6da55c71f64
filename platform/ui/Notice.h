#pragma once
// A short notice: a line or two of plain text in a rounded panel near the bottom of the window,
// shown for a few seconds, then faded out and deleted. It takes no touches and no keys: what
// lies under it stays usable.
//
//   Notice::show(StringTable::text("...").arg(fileName, folder), view()->window());
//
// Thread safety: main thread only.
#include <QPointer>
#include <QWidget>

class QLabel;

namespace velm::ui {

class Notice : public QWidget {
    Q_OBJECT
public:
    // Seconds a notice stays, then seconds of its fade.
    static constexpr double kShownFor = 3.0;
    static constexpr double kFadeFor = 0.3;

    // Shows text over the window (null: the key window); returns the notice (null without a
    // window). The text is shown as it stands, never as markup.
    static Notice *show(const QString &text, QWidget *window = nullptr);
    QString text() const;
    // Notices on screen, oldest first.
    static QList<Notice *> visibleNotices();

private:
    Notice(const QString &text, QWidget *window);
    void place();
    QLabel *m_label = nullptr;
};

} // namespace velm::ui
