#pragma once
// The more-apps panel: over a darkened screen, a sheet slides up listing the maker's
// applications in two groups, installed first, as rows of four MoreAppsIcon views, with a close
// button and a footer. Built once from the checker's list at the time it is made; not refreshed
// while open. Only the close button closes it; other touches on it do nothing.
//
//   auto *pannel = new MoreAppsPannel(checker, screenView);   // hidden, covers the screen
//   pannel->showAnimated();                                   // slides in over 0.5 s
//   pannel->hideAnimated();                                   // slides out, then hides itself
//
// All lengths are in points; W and H are the screen's width and height, m is 95 on a phone and
// 220 on a tablet.
//
// Thread safety: main thread only.
#include <QList>
#include <QWidget>

class QLabel;
class QMouseEvent;

namespace velm {

class MoreAppsChecker;
class MoreAppsIcon;

namespace ui {
class ImageButton;
}

class MoreAppsPannel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSlideSeconds = 0.5;

    MoreAppsPannel(MoreAppsChecker *checker, QWidget *parent);

    // Slides the sheet in from below and fades the dark background in.
    void showAnimated();
    // Slides the sheet out and fades the background; hides the panel when done.
    void hideAnimated();

    // A transparent label with a zero frame in a 30-point sans-serif font.
    static QLabel *createLabel(QWidget *parent);

    // What was built, for tests and screenshots.
    QWidget *content() const { return m_content; }
    QWidget *backgroundDark() const { return m_backgroundDark; }
    QWidget *column() const { return m_column; }
    QWidget *closeButton() const { return m_close; }
    QLabel *installedTitle() const { return m_installedTitle; }
    QLabel *notInstalledTitle() const { return m_notInstalledTitle; }
    QLabel *footer() const { return m_footer; }
    const QList<MoreAppsIcon *> &installedIcons() const { return m_installedIcons; }
    const QList<MoreAppsIcon *> &notInstalledIcons() const { return m_notInstalledIcons; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_backgroundDark = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_close = nullptr;
    QLabel *m_installedTitle = nullptr;
    QLabel *m_notInstalledTitle = nullptr;
    QLabel *m_footer = nullptr;
    QList<MoreAppsIcon *> m_installedIcons;
    QList<MoreAppsIcon *> m_notInstalledIcons;
};

} // namespace velm
