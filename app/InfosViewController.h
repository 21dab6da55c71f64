#pragma once
// The product's information screen: the core screen as it stands.
#include "VelmInfosViewController.h"

namespace velm {

class InfosViewController : public VelmInfosViewController {
    Q_OBJECT
public:
    using VelmInfosViewController::VelmInfosViewController;
};

} // namespace velm
