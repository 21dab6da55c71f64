#pragma once
// The product's result screen: the core screen with the filters announcement, the fading
// before/after toggle, and the choice of what runs:
//
//   main result   the caricature (QuandelTransformation) of the working photo
//   filter 12     the caricature with the moustache "mustache1" (option 12)
//   filter 6      the caricature with the fattening (PendralTransformation, option 6)
//   filter 7      with the ear and eyebrow markers all set and the ears at least 1 pixel
//                 apart: the caricature with the bald head (SurmelTransformation, option 7);
//                 otherwise back to the markers for "ears" and "eyebrows"
//   filter 8      the caricature aged (OstrelTransformation, option 8)
//   any other     nothing
//
// A choice that starts nothing leaves the screen as it was (the core screen sees to it).
//
// Thread safety: main thread only.
#include "VelmResultViewController.h"

namespace velm {

class ResultViewController : public VelmResultViewController {
    Q_OBJECT
public:
    explicit ResultViewController(QObject *parent = nullptr);

    void doMainTransformation() override;
    void doTransformationWithFilter(int filterId) override;

    // The transformation for a filter id, null when none runs for it (or, for filter 7, when
    // its markers are missing). Sets the photo state's variant tag that filter 12 reads.
    static std::shared_ptr<VelmTransformation> transformationForFilter(int filterId);
    // Whether the bald head's four markers are all set, the ears at least 1 pixel apart.
    static bool haveEarAndEyebrowMarkers();
};

} // namespace velm
