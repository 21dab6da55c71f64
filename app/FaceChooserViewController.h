#pragma once
// The product's face chooser: the core screen as it stands.
#include "VelmFaceChooserViewController.h"

namespace velm {

class FaceChooserViewController : public VelmFaceChooserViewController {
    Q_OBJECT
public:
    using VelmFaceChooserViewController::VelmFaceChooserViewController;
};

} // namespace velm
