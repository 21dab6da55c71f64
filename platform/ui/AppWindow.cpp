/*
 * A fixed-size black window at the device's point size that owns one root view controller and
 * records the last window made key. It sees key presses for all of its widgets through an
 * application-wide event filter that hands them to KeyCommands.
 */
#include "AppWindow.h"

#include "KeyCommands.h"
#include "ViewController.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

namespace velm::ui {

namespace {
QPointer<AppWindow> g_keyWindow;
}

AppWindow::AppWindow(const DeviceProfile &device, QWidget *parent) : QWidget(parent), m_scale(device.screenScale())
{
    setWindowTitle(QStringLiteral("Quandel"));
    setFixedSize(device.screenPoints.toSize());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Keys go to the focused widget first, which may keep Escape or Enter for itself (a list
    // view does): the window looks at them before any of its widgets.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

AppWindow::~AppWindow()
{
    // The window owns its root controller; through the QPointer, one already deleted elsewhere is
    // not deleted again.
    if (m_root)
        delete m_root.data();
}

void AppWindow::setRootViewController(ViewController *controller)
{
    if (m_root == controller)
        return;
    // Replacing the root deletes the old controller with its view.
    if (m_root)
        delete m_root.data();
    m_root = controller;
    if (!controller)
        return;
    QWidget *v = controller->view();
    v->setParent(this);
    v->setGeometry(rect());
    // Lowered so that views added with addSubview, which are raised, stay above the root screen.
    v->lower();
    v->show();
}

ViewController *AppWindow::rootViewController() const
{
    return m_root;
}

void AppWindow::makeKeyAndVisible()
{
    // Becomes key even when already shown; the QPointer turns null when this window is destroyed,
    // so keyWindow then returns null.
    g_keyWindow = this;
    if (isVisible())
        return;
    // The root screen appears with the window.
    if (m_root)
        m_root->viewWillAppear(false);
    show();
    if (m_root)
        m_root->viewDidAppear(false);
}

void AppWindow::addSubview(QWidget *view)
{
    view->setParent(this);
    view->show();
    view->raise();
}

AppWindow *AppWindow::keyWindow()
{
    return g_keyWindow;
}

QImage AppWindow::snapshot() const
{
    // Example: 320×480 points at scale 2 give a 640×960 image. The ratio makes render draw in
    // points, and resetting it to 1 hands callers plain pixels.
    QImage image((QSizeF(size()) * m_scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(m_scale);
    image.fill(Qt::black);
    const_cast<AppWindow *>(this)->render(&image);
    image.setDevicePixelRatio(1.0);
    return image;
}

bool AppWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses aimed at widgets in this window are taken, and handleKey's result decides
    // whether the widget still receives the key.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this)
        return KeyCommands::handleKey(this, static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The root view follows the window's size only when it is already loaded.
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
}

} // namespace velm::ui
