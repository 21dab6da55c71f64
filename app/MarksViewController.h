#pragma once
// The product's markers screen: the core screen showing the eyes, mouth and chin.
#include "MarkerGroups.h"
#include "VelmMarksViewController.h"

namespace velm {

class MarksViewController : public VelmMarksViewController {
    Q_OBJECT
public:
    explicit MarksViewController(QObject *parent = nullptr) : VelmMarksViewController(parent)
    {
        setMarkersType(MarkerGroups::productNames());
    }
};

} // namespace velm
