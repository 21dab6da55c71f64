#pragma once
// The program's own caricature. Its mesh phase pulls the eyes together, widens the nose,
// reshapes the mouth (a grin or a sulk, alternating from one run to the next), stretches the
// chin and swells the brows and cheeks; its image phase blends the overlays.
//
// Options: none (the main result), 12 (with the moustache: no mouth warp), and, when nested
// by another effect, 6, 7 and 8 (no chin for 6 and 8, no brows for 7).
//
// Thread safety: runs on the transformation's thread; the alternation is kept in the settings
// under "quandelTransformationVersion" and written from that thread.
#include "FaceAnalyzer.h"
#include "VelmTransformation.h"

namespace velm {

class QuandelTransformation : public VelmTransformation {
public:
    using VelmTransformation::VelmTransformation;

    // The pipeline's mesh hook: the alternating variant.
    void doOpenGLTransformOnScene(VelmScene &scene) override;
    // Builds the face geometry and warps the scene. useRandom false (nested runs): variant 0,
    // settings untouched.
    void doOpenGLTransformOnScene(VelmScene &scene, bool useRandom);
    Image doImageTransformOnImage(const Image &image) override;

    // The face geometry of the last mesh phase.
    const FaceAnalyzer &face() const { return m_face; }
    // The mouth variant of the last mesh phase: 0 grin, 1 sulk.
    int lastVariant() const { return m_variant; }

    static const char *const kVersionKey;  // "quandelTransformationVersion"

private:
    // Reads and advances the stored alternation.
    static int nextVariant();

    FaceAnalyzer m_face;
    int m_variant = 0;
};

} // namespace velm
