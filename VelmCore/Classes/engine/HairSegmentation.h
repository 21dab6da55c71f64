#pragma once
// A map of the head for the hair whitening: which pixels of the photo are hair, which face and
// which backdrop, judged from the photo itself.
//
// The hair extraction's rays say where the hair starts above the eyes, but they run on past it
// into whatever lies beyond (a dark wall is as "dark" as hair), and its masks reach two eye
// distances further. This map draws the line between hair and backdrop by growing three kinds
// of region from seeds over a reduced copy of the photo:
//   hair      the rays' hair samples from the hairline outward, as long as their colour stays
//             near the hair's (the median colour of the rays' first hair samples);
//   face      small squares on the cheeks, between the eyes, on the nose and the mouth;
//   backdrop  every pixel of the photo's border: what is joined to the border is backdrop, so a
//             corner of the hair's colour is not taken for hair. A smooth area joined to the
//             border (no detail at all: the fill beyond a close-up's edges, a plain wall) is
//             backdrop from the start, and no hair seed or hair step enters it.
// Skin is never hair: a colour of the face's hue and saturation, lit more or less (a bald
// crown, its shaded rim against a dark wall), is no hair seed, and when the rays' hair colour is
// such a colour the map finds no hair at all.
// The regions grow together, the cheapest step first (a flood by priority): a step costs the
// colour difference to the neighbour it comes from plus half the difference to the region's
// colour as it was carried along (following a slow gradient of a wall, not a jump to another
// surface), and a pixel belongs to the first region to reach it. Inside the hair extraction's
// hair mask the hair's steps cost half.
//
// Coordinates: the markers and rays in photo pixels (origin top-left, y downward); the map in
// pixels of the reduced copy (photo pixels times its scale).
//
// Thread safety: one object per run, on the transformation's thread.
#include "HairExtractor.h"
#include "Image.h"
#include "RawImage.h"

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <vector>

namespace velm {

class HairSegmentation {
public:
    enum class Region : quint8 { None = 0, Backdrop, Face, Hair };

    // reduced: the photo as a buffer at some scale (0.5 / screen scale in the ageing); the map
    // has its size.
    explicit HairSegmentation(const RawImage &reduced);

    // The face markers, in photo pixels.
    void setMarkers(QPointF eyeL, QPointF eyeR, QPointF mouth);
    // The hair extraction's rays of the same photo (after getHairZone).
    void setRays(const std::vector<HairExtractor::Ray> &rays);

    // The hair extraction's hair mask (any size, stretched over the map): inside it the hair
    // grows at half the cost, so that where hair meets a backdrop of nearly its colour the line
    // leans toward the rays' findings.
    void setHairZone(const Image &hairMask);

    // Where the photo lies, in photo pixels (a close-up drawn smaller than the working photo
    // leaves fill beyond it); null, the default: the whole map. Its border's colours are the
    // backdrop's.
    void setPhotoRect(const QRectF &photoPixels);

    // Seeds and grows the regions. With no hair seed every pixel stays out of the hair.
    void run();

    QSize size() const { return QSize(m_width, m_height); }
    // The region of a pixel of the map; None outside it (or before run).
    Region regionAt(QPoint p) const;
    // The hair seeds of the last run, in pixels of the map.
    const std::vector<QPoint> &hairSeeds() const { return m_hairSeeds; }
    // The head map: an image of the map's size, white of alpha 255 on the hair and transparent
    // elsewhere.
    Image hairMap() const;
    // The head map when it found hair; otherwise the hair extraction's hair mask (stretched to
    // the map's size) less the smooth backdrop joined to the border, less the skin's colours (a
    // bald crown, the ears), less the colours of the photo's border below the mouth and at its
    // bottom (the wall behind the head), less bits too thin to be hair: the whitening still
    // finds hair the map missed, but not the fill, a wall or a bald head. Null for an empty map.
    Image hairMapOr(const Image &hairMask) const;
    // Whether a pixel of the map lies in the smooth backdrop joined to the border (after run).
    bool isSmoothBackdrop(QPoint p) const;
    // The colours on either side of the edge of the hair of headMap (hairMapOr's result, after
    // run), each once to within a few levels: the hair's, from all but the rim of that hair, and
    // the backdrop's, from the backdrop the map found within 0.4 eye distances of it but off its
    // rim (with no hair found, the smooth backdrop there and the colours of the photo's border
    // below the mouth). The whitening tells the hair from the wall beside it by them.
    // With them, the heart of that hair: an image of the map's size, opaque white where the
    // hair is sure whatever its colour (the hair and the holes it encloses, such as a highlight
    // the map left out, less a rim of one pixel), transparent elsewhere.
    struct Colours {
        std::vector<QRgb> hair, backdrop;
        Image heart;
    };
    Colours coloursBeside(const Image &headMap) const;

private:
    struct Colour {
        float r = 0, g = 0, b = 0;
    };
    struct Shade {
        float hue = 0, saturation = 0;  // hue in degrees; saturation (max - min) / max
    };
    static Shade shadeOf(const Colour &c);
    static float distance(const Colour &a, const Colour &b);
    Colour colourAt(QPointF photoPoint) const;
    bool inside(QPoint p) const { return p.x() >= 0 && p.y() >= 0 && p.x() < m_width && p.y() < m_height; }
    QPoint toMap(QPointF photoPoint) const;
    void seedHair();
    void seedFace();
    void grow();
    void findSmoothBackdrop();
    // The pixels joined to the map's border through passable ones (and passable themselves).
    std::vector<bool> joinedToBorder(const std::vector<bool> &passable) const;
    void sampleBorder();
    bool isSkinLike(const Colour &c) const;
    bool isBackdropLike(const Colour &c) const;

    int m_width = 0, m_height = 0;
    float m_scale = 0;
    std::vector<Colour> m_colours;  // the reduced copy, softened by a 3 x 3 mean
    std::vector<Region> m_regions;
    std::vector<bool> m_hairZone;  // empty: no hair mask given
    std::vector<bool> m_smooth;    // the smooth backdrop joined to the border
    std::vector<Colour> m_skin;    // the face's skin, sampled on the cheeks, between the eyes, on the nose
    std::vector<Shade> m_skinShades;
    std::vector<Colour> m_border;  // the photo's sides below the mouth and its bottom, outside the hair zone
    QRectF m_photoRect;            // photo pixels; null: the whole map
    std::vector<std::pair<QPoint, Region>> m_seeds;
    std::vector<QPoint> m_hairSeeds;
    QPointF m_eyeL, m_eyeR, m_mouth;
    std::vector<HairExtractor::Ray> m_rays;
};

} // namespace velm
