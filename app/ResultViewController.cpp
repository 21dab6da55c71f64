/*
 * Picks the transformation the result screen runs, always built on the shared original image.
 * Filter 7 is gated on its markers, and doTransformationWithFilter turns a missing marker into a
 * trip back to the markers screen.
 */
#include "ResultViewController.h"

#include "ChoicesManager.h"
#include "OstrelTransformation.h"
#include "PendralTransformation.h"
#include "QuandelTransformation.h"
#include "SurmelTransformation.h"
#include "VelmGeometry.h"

namespace velm {

namespace {
// Exact comparison is used, because an unset marker is stored as exactly (0,0).
bool isZero(QPointF p)
{
    return p.x() == 0 && p.y() == 0;
}
} // namespace

ResultViewController::ResultViewController(QObject *parent) : VelmResultViewController(parent)
{
    useFilter = true;
    fadeSwitch = true;
    displpayFilterMessage = true;
}

void ResultViewController::doMainTransformation()
{
    startTransformation(std::make_shared<QuandelTransformation>(ChoicesManager::sharedManager().originalImage()));
}

bool ResultViewController::haveEarAndEyebrowMarkers()
{
    const ChoicesManager &cm = ChoicesManager::sharedManager();
    // Ears on one spot leave the bald head nothing to measure the skull by.
    return !isZero(cm.earLPos()) && !isZero(cm.earRPos()) && !isZero(cm.eyebrowLPos()) && !isZero(cm.eyebrowRPos())
           && pointDistance(cm.earLPos(), cm.earRPos()) >= 1.0;
}

std::shared_ptr<VelmTransformation> ResultViewController::transformationForFilter(int filterId)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    switch (filterId) {
    case 12:
        // The variant tag is written into the shared state before the transformation is built, so
        // it is in place when filter 12 runs. No other case here resets it.
        cm.setEffectVersion(QStringLiteral("mustache1"));
        return std::make_shared<QuandelTransformation>(cm.originalImage(), 12);
    case 8:
        return std::make_shared<OstrelTransformation>(cm.originalImage(), 8);
    case 6:
        return std::make_shared<PendralTransformation>(cm.originalImage(), 6);
    case 7:
        // The check is repeated so that direct callers also get null when markers are missing.
        if (!haveEarAndEyebrowMarkers())
            return nullptr;
        return std::make_shared<SurmelTransformation>(cm.originalImage(), 7);
    default:
        return nullptr;
    }
}

void ResultViewController::doTransformationWithFilter(int filterId)
{
    // Checking first sends the person to the missing markers instead of silently starting nothing.
    if (filterId == 7 && !haveEarAndEyebrowMarkers()) {
        goToMarkers({QStringLiteral("ears"), QStringLiteral("eyebrows")});
        return;
    }
    // A null result starts nothing.
    if (auto transformation = transformationForFilter(filterId))
        startTransformation(transformation);
}

} // namespace velm
