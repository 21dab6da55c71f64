#pragma once
// Greys and lightens the hair for the ageing effect. Given the image being transformed and the
// two masks of the hair extraction, it raises the contrast of the hair around its own average
// lightness inside the softened hair mask, then brightens and desaturates inside the softened
// effect mask. Given a head map (HairSegmentation), both steps are kept to the hair it finds
// and a soft edge around it (the map softened as the hair mask is), so that the backdrop and
// the face beside the masks keep their tone; given the colours on either side of the hair's
// edge as well, that soft edge spares the pixels of the backdrop's colours. The strengths follow from the photo's contrast
// and the hair's lightness, the blur radii from the eye distance.
//
// Thread safety: one object per run, on the transformation's thread; the eye markers and the
// screen scale are given to it.
#include "Image.h"

#include <QColor>
#include <QPointF>
#include <vector>

namespace velm {

class RawImage;

class VelmHairTransformation {
public:
    // The eye markers (working-photo pixels) and the screen's scale (1 when not reported).
    VelmHairTransformation(QPointF eyeLPos, QPointF eyeRPos, double screenScale);

    // The head map: an image (any size, stretched over the photo) whose alpha is 255 on the
    // hair. Null (the default): the masks alone decide.
    void setHeadMap(const Image &headMap) { m_headMap = headMap; }
    // The colours of the hair and of the backdrop beside it, and the hair's heart (an image
    // stretched over the photo, opaque where the hair is sure; HairSegmentation::coloursBeside).
    // With a head map, each pixel outside the heart takes a share of the whitening by how much
    // nearer its colour lies to the hair's than to the backdrop's: none at a backdrop colour,
    // the whole at the hair's, part on the hair's edge, a mix of both. The softened masks reach
    // past the hair into the wall, which keeps its tone; without hair colours, the share grows
    // with the distance from the backdrop's colours, whole from 40 levels.
    void setColoursBeside(std::vector<QRgb> hair, std::vector<QRgb> backdrop, const Image &heart)
    {
        m_hairColours = std::move(hair);
        m_backdropColours = std::move(backdrop);
        m_heart = heart;
    }

    // The whitened image, at the pixel size of image and scale 1. image itself when there is
    // no hair mask or the photo has no measurable contrast. A null effect mask leaves only the
    // contrast step (inside the softened hair mask).
    // reduced, when given, is image as a buffer at half the screen scale (0.5 / scale) made by
    // the caller; it spares scaling the photo down once more and is used only when its scale is
    // that one.
    Image transformHairInImage(const Image &image, const Image &hairMask, const Image &effectMask,
                               const RawImage *reduced = nullptr) const;

    // The strengths for a contrast measure C (1..255), q = (255 - C) / 255:
    //   A (lightening) = (int)(100 - 50 q), K (contrast factor) = 76.5 / C,
    //   D (desaturation) = 1.2 - 0.72 q.
    struct Strengths {
        qint32 luminosity = 0;
        float contrast = 0;
        float desaturation = 0;
    };
    static Strengths strengthsForContrast(qint32 contrast);
    // Light hair is lightened less: A x (1 - (Lh - 100) / 155) from Lh = 101 up; A below.
    static qint32 luminosityForHairLightness(qint32 amount, qint32 hairLightness);
    // Levels of the fast blurs of the effect mask (ed / scale x 0.07) and of the hair mask
    // (ed / scale x 0.03), truncated.
    struct BlurLevels {
        qint32 effect = 0;
        qint32 hair = 0;
    };
    static BlurLevels blurLevels(float eyesDistance, float screenScale);

private:
    QPointF m_eyeLPos, m_eyeRPos;
    float m_screenScale = 1.0f;
    Image m_headMap;
    std::vector<QRgb> m_hairColours, m_backdropColours;
    Image m_heart;
};

} // namespace velm
