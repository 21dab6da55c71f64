#pragma once
// The effects that the command line runs besides the caricature, by name.
//
// Thread safety: main thread (reads the bundle).
#include "PhotoState.h"
#include "VelmTransformation.h"

#include <QString>
#include <memory>

namespace velm {

class EffectCommand {
public:
    // "transplant" or "makeup".
    static bool isEffect(const QString &name);
    // The run of that effect on the working photo with the state's markers and the bundle's
    // artwork (sample portrait or hairdo). Null for an unknown name.
    static std::shared_ptr<VelmTransformation> makeTransformation(const QString &name, const Image &working,
                                                                  const PhotoState &state);
};

} // namespace velm
