#pragma once
// The product's home screen: the core home screen as it stands.
#include "VelmHomeViewController.h"

namespace velm {

class HomeViewController : public VelmHomeViewController {
    Q_OBJECT
public:
    using VelmHomeViewController::VelmHomeViewController;
};

} // namespace velm
