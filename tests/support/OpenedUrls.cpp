/*
 * While alive, routes openUrl calls for each of its schemes to its own open slot; the destructor
 * unsets them.
 */
#include "OpenedUrls.h"

#include <QDesktopServices>

namespace velm::test {

OpenedUrls::OpenedUrls(QStringList schemes) : m_schemes(std::move(schemes))
{
    for (const QString &s : std::as_const(m_schemes))
        QDesktopServices::setUrlHandler(s, this, "open");
}

OpenedUrls::~OpenedUrls()
{
    for (const QString &s : std::as_const(m_schemes))
        QDesktopServices::unsetUrlHandler(s);
}

} // namespace velm::test
