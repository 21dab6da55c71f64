#include "ResultViewController.h"

#include "ChoicesManager.h"
#include "OstrelTransformation.h"
#include "QuandelTransformation.h"

namespace velm {

namespace {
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
    return !isZero(cm.earLPos()) && !isZero(cm.earRPos()) && !isZero(cm.eyebrowLPos()) && !isZero(cm.eyebrowRPos());
}

std::shared_ptr<VelmTransformation> ResultViewController::transformationForFilter(int filterId)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    switch (filterId) {
    case 12:
        cm.setEffectVersion(QStringLiteral("mustache1"));
        return std::make_shared<QuandelTransformation>(cm.originalImage(), 12);
    case 8:
        return std::make_shared<OstrelTransformation>(cm.originalImage(), 8);
    case 6:  // the fattening effect: not in this build
    case 7:  // the bald-head effect: not in this build
    default:
        return nullptr;
    }
}

void ResultViewController::doTransformationWithFilter(int filterId)
{
    if (filterId == 7 && !haveEarAndEyebrowMarkers()) {
        goToMarkers({QStringLiteral("ears"), QStringLiteral("eyebrows")});
        return;
    }
    if (auto transformation = transformationForFilter(filterId))
        startTransformation(transformation);
}

} // namespace velm
