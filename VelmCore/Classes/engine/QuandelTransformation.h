#pragma once
// The program's own caricature. Its mesh phase pulls the eyes together, widens the nose,
// reshapes the mouth (a grin or a sulk, alternating from one run to the next), stretches the
// chin and swells the brows and cheeks; its image phase blends the overlays.
//
// Options: none (the main result), 12 (with the moustache: no mouth warp), and, when nested
// by another effect, 6, 7 and 8 (no chin for 6 and 8, no brows for 7).
//
// Thread safety: runs on the transformation's thread; the alternation is kept in the settings
// under "quandelTransformationVersion" and written from that thread. The overlays come from
// the thread-safe named-image cache.
#include "BitmapContext.h"
#include "FaceAnalyzer.h"
#include "VelmTransformation.h"

#include <functional>
#include <future>
#include <vector>

namespace velm {

class RawImage;

class QuandelTransformation : public VelmTransformation {
public:
    using VelmTransformation::VelmTransformation;

    // The pipeline's mesh hook: the alternating variant.
    void doOpenGLTransformOnScene(VelmScene &scene) override;
    // Builds the face geometry and warps the scene. useRandom false (nested runs): variant 0,
    // settings untouched.
    void doOpenGLTransformOnScene(VelmScene &scene, bool useRandom);
    // The image phase: thirteen blemish overlays multiplied onto the rendered photo, each
    // placed, sized and turned by the face geometry of the mesh phase (which must run first)
    // and faded on light skin; with option 12 the moustache (effectVersion names it,
    // effectVersion2 its colour entry unless "auto") is painted on the result. A null image
    // comes back null; an overlay that cannot be loaded is left out with a log line, and option
    // 12 without a moustache name gives the overlaid image.
    Image doImageTransformOnImage(const Image &image) override;
    // A run starts reading and advancing the stored alternation on a thread of its own (a
    // locked, synced write of the settings file), so the disk is not waited for on the way to
    // the mesh; the mesh phase takes the variant from it.
    void willStartRun() override;

    // One overlay of the image phase: bundle image, centre (mesh coordinates), width and the
    // side sign passed along (already applied to the position).
    struct Overlay {
        QString name;
        QPointF position;
        float width = 0;
        float sign = 1;
    };
    // The thirteen overlays in drawing order for a face, with or without option 6 (which moves
    // the chin, mouth-side, cheek and lowest spot overlays outward), and side sign +1 or -1.
    static std::vector<Overlay> overlays(const FaceAnalyzer &face, bool option6, float side);
    // Draws one overlay centred on position, width wide (height from the image's aspect),
    // turned by angle, with the blend mode. The skin under it, measured on the half-scale base
    // image, fades it (overlayAlpha); a low-contrast photo takes the desaturated spot
    // (overlayName). The sign is not used by the drawing.
    void drawImage(const QString &name, BitmapContext &context, QPointF position, float angle, float width,
                   BlendMode blendMode, const RawImage &baseImage, float sign) const;
    // Global alpha for an overlay over skin of average lightness L: 1 up to 150, then
    // 1 - (L - 150) / 255.
    static float overlayAlpha(qint32 luminosity);
    // "QL_bouton_1.png" becomes "QL_bouton_1_desat.png" when the contrast around the left eye is
    // 139 or less; every other name stays.
    static QString overlayName(const QString &name, qint32 contrast);
    // Every image the overlays may draw, the desaturated spot included, each once.
    static QStringList overlayNames();
    // Starts decoding every overlay image on a thread of its own and returns at once, so that
    // a run that starts soon after finds them decoded (the command line does this while the GL
    // driver loads). The returned future waits for the decoding when it goes.
    [[nodiscard]] static std::future<void> preloadOverlays();

    // Source of the side sign (32 random bits: even gives +1, odd -1). Tests replace it.
    std::function<quint32()> randomSource;

    // The face geometry of the last mesh phase.
    const FaceAnalyzer &face() const { return m_face; }
    // The mouth variant of the last mesh phase: 0 grin, 1 sulk.
    int lastVariant() const { return m_variant; }

    static const char *const kVersionKey;  // "quandelTransformationVersion"

private:
    // Reads and advances the stored alternation.
    static int nextVariant();
    // Paints the moustache of option 12 on the overlaid image.
    Image composeMoustache(const Image &image) const;

    FaceAnalyzer m_face;
    int m_variant = 0;
    std::future<int> m_nextVariant;
};

} // namespace velm
