#include "LinkOpener.h"

#include "AlertView.h"
#include "StringTable.h"
#include "UrlOpener.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace velm::ui {

namespace {

// The outcome's handler: the alert when nothing opened `shown`. The window is held weakly: an
// opener's answer may come after the view, or its window, has gone.
std::function<void(bool)> tellFailure(QWidget *from, const QString &shown)
{
    const bool anyWindow = from == nullptr;
    QPointer<QWidget> window(from ? from->window() : nullptr);
    return [anyWindow, window, shown](bool opened) {
        if (opened || (!anyWindow && !window))
            return;
        auto *alert = new AlertView(StringTable::text(QStringLiteral("link failed title")),
                                    StringTable::format(QStringLiteral("link failed text %@"), {shown}),
                                    StringTable::text(QStringLiteral("ok")), {});
        alert->present(window);
    };
}

} // namespace

void LinkOpener::openLink(const QString &address, QWidget *from)
{
    const QUrl checked = UrlOpener::checkedLink(address);
    UrlOpener::openLink(address, tellFailure(from, checked.isEmpty() ? address.trimmed() : checked.toDisplayString()));
}

void LinkOpener::openApplication(const QString &scheme, QWidget *from)
{
    UrlOpener::openApplication(scheme, tellFailure(from, scheme.trimmed() + QStringLiteral("://")));
}

} // namespace velm::ui
