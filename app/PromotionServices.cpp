#include "PromotionServices.h"

#include "AppEvents.h"
#include "HomeScreenServices.h"
#include "MoreAppsButton.h"
#include "SchemeHandlers.h"

#include <QPointer>
#include <utility>

namespace velm {

namespace {

bool g_openWhenShown = false;

// The home screen's view of the corner button. The button widget belongs to the view it is
// added to; this holder deletes it only if it was never added.
class CornerButton : public MoreAppsCornerButton {
public:
    CornerButton() : m_button(new MoreAppsButton)
    {
        if (g_openWhenShown) {
            QObject::connect(m_button, &MoreAppsButton::didShow, m_button, [button = m_button.data()] {
                if (!button->pannel())
                    button->openPannel();
            });
        }
    }
    ~CornerButton() override
    {
        if (m_button && !m_button->parentWidget())
            delete m_button.data();
    }
    QWidget *view() override { return m_button; }
    void check() override
    {
        if (m_button)
            m_button->check();
    }

private:
    QPointer<MoreAppsButton> m_button;
};

} // namespace

void installPromotion()
{
    static bool following = false;
    if (!std::exchange(following, true))
        QObject::connect(&ui::AppEvents::instance(), &ui::AppEvents::didBecomeActive, [] { SchemeHandlers::refresh(); });
    HomeScreenServices::shared().makeMoreAppsButton = [] { return std::make_unique<CornerButton>(); };
}

void openMoreAppsWhenShown()
{
    g_openWhenShown = true;
}

} // namespace velm
