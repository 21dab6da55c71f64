#pragma once
// The curtain that covers the result screen while the result is computed: a view of the
// screen's size at the origin holding, from the bottom up, the background ("common-background.jpg",
// or "result-rideau-ipad.jpg" on tablets) centred at its own size, the text picture
// "result-rideau-text.png" centred at (w / 2, h / 2 + 30) and a spinner centred at
// (w / 2, h / 2 - 80), started at once. The screen slides it away and deletes it.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"

#include <QWidget>

namespace velm {

class CustomActivityIndicator2;
namespace ui {
class ImageView;
}

class Rideau : public QWidget {
    Q_OBJECT
public:
    explicit Rideau(const DeviceProfile &device = DeviceProfile::current(), QWidget *parent = nullptr);

    // Do nothing: the spinner runs from the start.
    void startAnimating() {}
    void stopCountUp() {}

    ui::ImageView *background() const { return m_background; }
    ui::ImageView *text() const { return m_text; }
    CustomActivityIndicator2 *spinner() const { return m_spinner; }

private:
    ui::ImageView *m_background = nullptr;
    ui::ImageView *m_text = nullptr;
    CustomActivityIndicator2 *m_spinner = nullptr;
};

} // namespace velm
