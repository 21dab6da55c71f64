#pragma once
// Stands in for the result screen until it is built: shows the working photo with the markers
// as they reached the photo state (in working-photo pixels), and goes back to the markers.
#include "DeviceProfile.h"
#include "ViewController.h"

namespace velm {

class ResultStandInViewController : public ui::ViewController {
    Q_OBJECT
public:
    explicit ResultStandInViewController(QObject *parent = nullptr);
    QWidget *loadView() override;

private:
    DeviceProfile m_device;
};

} // namespace velm
