/*
 * Maps the two effect names the command line accepts onto their transformations: isEffect checks a
 * name, and makeTransformation builds that effect's run on the working photo.
 */
#include "EffectCommand.h"

#include "FaceInfos.h"
#include "IlvexTransformation.h"
#include "TrevoloTransformation.h"

namespace velm {

bool EffectCommand::isEffect(const QString &name)
{
    return name == QLatin1String("transplant") || name == QLatin1String("makeup");
}

std::shared_ptr<VelmTransformation> EffectCommand::makeTransformation(const QString &name, const Image &working,
                                                                      const PhotoState &state)
{
    if (name == QLatin1String("transplant"))
        return IlvexTransformation::withBundleSample(working, FaceInfos::fromState(state));
    if (name == QLatin1String("makeup"))
        return TrevoloTransformation::withBundleHair(working);
    // Any other name yields null, including one that differs only in case.
    return nullptr;
}

} // namespace velm
