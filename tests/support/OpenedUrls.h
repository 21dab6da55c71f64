#pragma once
// Observes what QDesktopServices::openUrl hands to the desktop: while it lives, the schemes it
// was made with are sent to it instead of the desktop, and recorded in order.
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace velm::test {

class OpenedUrls : public QObject {
    Q_OBJECT
public:
    explicit OpenedUrls(QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("itms-apps"),
                                               QStringLiteral("mailto"), QStringLiteral("file")});
    ~OpenedUrls() override;
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }

private:
    QStringList m_schemes;
};

} // namespace velm::test
