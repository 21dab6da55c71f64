#pragma once
// The engine's in-memory pixel buffer: a photo or overlay drawn into owned bytes, measured in
// rectangles and recoloured in place, then turned back into an image.
//
// Layout (pixels and mask alike): 4 bytes a pixel in the order alpha, red, green, blue,
// colour premultiplied by alpha; rows top first, 4 x width bytes a row, no gap. The pixel at
// column x, row y starts at byte (x + y * width) * 4. A new buffer is all 0 (transparent).
//
// Per-pixel rules that every statistic and colour operation shares:
//   un-premultiply   c = (int)(255.0 / a * stored), double, truncated, not clamped
//   re-premultiply   stored = (int)(a / 255.0 * clamp(v, 0, 255)), double, truncated; the
//                    alpha byte is never changed by a colour operation
//   transparent      a pixel of alpha 0 is skipped unless the operation says otherwise
//   mask             with a mask, a pixel whose mask alpha is 0 is skipped; weighted
//                    operations use w = mask alpha / 255 (single precision), w = 1 without a
//                    mask; statistics only test the mask for 0
//   mean grey        (r + g + b) / 3,   lightness  (max + min) / 2   (integers, un-premultiplied)
//
// Rectangles given to the *InRect operations are in pixels of the source image (the one given
// to the constructor, origin top-left) and go through convertRect. Sums are 64-bit; a division
// by a zero count or a zero reference gives 0.
//
// Thread safety: one thread at a time per buffer (the transformation's worker); no locks.
#include "Image.h"
#include "RGBColor.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace velm {

class RawImage {
public:
    // A buffer of the size (each side truncated toward zero), every byte 0. Its scale is 0, so
    // every rectangle operation sees an empty rectangle. A negative, non-finite or oversized
    // size (over Image::kMaxPixels) gives a buffer of zero size.
    explicit RawImage(QSizeF size = QSizeF());
    // The image's bitmap as stored (its orientation not applied) stretched over a buffer of its
    // pixel size (ImageUtils::getImagePixelSize: sides exchanged for Left and Right) times the
    // scale. A null image gives a buffer of zero size.
    explicit RawImage(const Image &image, float scale = 1.0f);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_bytesPerRow; }
    int byteCount() const { return m_byteCount; }
    float scale() const { return m_scale; }
    bool isEmpty() const { return m_byteCount == 0; }

    // A copy of the buffer as an image of scale 1; null for a buffer of zero size.
    Image getImage() const;
    // The pixel bytes (borrowed, valid while the buffer lives; null for zero size).
    uchar *getPixelsData() { return m_imageData.empty() ? nullptr : m_imageData.data(); }
    const uchar *getPixelsData() const { return m_imageData.empty() ? nullptr : m_imageData.data(); }

    // Replaces the mask with the image's bitmap stretched over the whole buffer; a null image
    // removes the mask.
    void setMask(const Image &image);
    void cancelMask();
    bool hasMask() const { return m_hasMask; }
    const uchar *getMaskData() const { return m_hasMask ? m_maskData.data() : nullptr; }

    // x, y, width and height times the scale, each rounded down, then cut to the buffer. A
    // rectangle outside the buffer (or not finite) gives one of width and height 0.
    QRect convertRect(const QRectF &rect) const;

    // Colour per channel, (int)(from (1 - t) + to t) in single precision; t limited to 0..1
    // (above 1 or NaN: 1).
    static RGBColor interpolatedColorFrom(RGBColor from, RGBColor to, float t);
    static qint32 interpolateValueFrom(qint32 from, qint32 to, float t);

    // Hue on a circle of 256 steps, 43 a sixth (from -43 up, not wrapped), saturation and value
    // 0..255. hsvToRgb reads the same circle (hue x 6 / 256 gives the sector), so it inverts
    // rgbToHsv to within two levels.
    struct HSV {
        qint32 hue = 0, saturation = 0, value = 0;
    };
    static HSV rgbToHsv(RGBColor color);
    static RGBColor hsvToRgb(HSV hsv);

    // The per-pixel rules (for operations built on the buffer elsewhere).
    static int unpremultiply(int stored, int alpha);
    static quint8 premultiply(int value, int alpha);

    // Reference colours and luminosities of the left and right halves used by the recolouring
    // operations instead of measuring, when useHardEncodedAverage is set.
    RGBColor averageLeft() const { return m_averageLeft; }
    void setAverageLeft(RGBColor c) { m_averageLeft = c; }
    RGBColor averageRight() const { return m_averageRight; }
    void setAverageRight(RGBColor c) { m_averageRight = c; }
    qint32 averageLuminosityLeft() const { return m_averageLuminosityLeft; }
    void setAverageLuminosityLeft(qint32 v) { m_averageLuminosityLeft = v; }
    qint32 averageLuminosityRight() const { return m_averageLuminosityRight; }
    void setAverageLuminosityRight(qint32 v) { m_averageLuminosityRight = v; }
    bool useHardEncodedAverage() const { return m_useHardEncodedAverage; }
    void setUseHardEncodedAverage(bool on) { m_useHardEncodedAverage = on; }
    bool drawAreas() const { return m_drawAreas; }
    void setDrawAreas(bool on) { m_drawAreas = on; }

    // ---- Statistics (source-image rectangles). Empty rectangle / no pixel counted results
    // are given per operation.

    // Per-channel order statistic of the counted pixels (alpha and mask not 0): element
    // (unsigned)(count x pick) of each sorted channel, so the channels may come from different
    // pixels. pick 0.5 is the upper median, 0.01 the darkest 1 %; a pick outside 0..1 is held
    // to the first or last element. (0, 0, 0) for an empty rectangle or no pixel.
    RGBColor getMedianHueInRect(const QRectF &rect, float pick = 0.5f) const;
    // Mean of each un-premultiplied channel over the counted pixels; (0, 0, 0) when empty.
    RGBColor getAverageHueInRect(const QRectF &rect) const;
    // Mean lightness of the counted pixels; -1 for an empty rectangle, 0 for no pixel.
    qint32 getAverageLuminosityInRect(const QRectF &rect) const;
    // Upper median of the mean greys; transparent pixels count as grey 0 (the mask still
    // skips). -1 for an empty rectangle, 0 for no pixel.
    qint32 getMedianLuminosityInRect(const QRectF &rect) const;
    // Mean greys of the counted pixels, sorted: min = element n x tolerance, median = element
    // n / 2, max = element (n - 1) - n x tolerance (indexes held inside the list). None for an
    // empty rectangle or no pixel.
    struct LuminositySpread {
        qint32 min = 0, median = 0, max = 0;
    };
    std::optional<LuminositySpread> getLuminositiesInRect(const QRectF &rect, float tolerance) const;
    // Spread of the stored greys (no alpha, mask or un-premultiply): hi - lo of the first bins
    // from either end of a 256-bin histogram whose count exceeds 0.1 % of the rectangle's pixels.
    // -1 for an empty rectangle; -257 when no bin passes.
    qint32 getContrastInRect(const QRectF &rect) const;
    // Mean HSL saturation x 255 of the pixels of alpha not 0 (mask ignored); -1 for an empty
    // rectangle, 0 for no pixel.
    qint32 getAverageSaturationInRect(const QRectF &rect) const;

    // ---- Recolouring and tone, whole buffer, in place.

    void setHue(RGBColor color);
    // Ratio recolouring: every pixel of alpha not 0 (mask ignored) has each channel multiplied
    // by target / reference, where the target runs from left at leftPoint.x to right at
    // rightPoint.x and the reference likewise from averageLeft to averageRight; those are the
    // median colours of the left and right halves, measured now unless useHardEncodedAverage is
    // set. A reference channel of 0 gives 0.
    void setHueLeft(RGBColor left, RGBColor right);
    void setHueLeft(RGBColor left, QPointF leftPoint, RGBColor right, QPointF rightPoint);
    // Tints toward the target colour keeping each pixel's own colour spread, moving its
    // luminosity by (target luminosity - reference luminosity of its half), blended across the
    // width when the colours differ. Mask ignored.
    void setHueWithLuminosity(RGBColor left, RGBColor right, float strength, qint32 luminosityLeft,
                              qint32 luminosityRight);
    void setHueWithoutLuminosity(RGBColor left, RGBColor right, float strength);
    void setLuminosity(qint32 luminosity);
    // Shifts each weighted pixel by (target - reference luminosity of the halves).
    void setLuminosity(qint32 luminosityLeft, qint32 luminosityRight);
    void addLuminosity(qint32 amount);
    // Maps each channel from curMin..curMax to min..curMax (every pixel); logs the figures.
    void setMinLuminosity(qint32 min, qint32 currentMin, qint32 currentMax);
    // Pushes channels away from the median by factor times their distance (weighted by the
    // mask); with 0 < lo and hi < 255 the change fades out toward lo and hi.
    void setContrast(float factor);
    void setContrast(float factor, qint32 medianLuminosity);
    void setContrast(float factor, qint32 medianLuminosity, qint32 minLum, qint32 maxLum);
    // Moves channels toward (positive) or away from (negative) the pixel's grey by amount / 255.
    void setSaturation(qint32 amount);

    // ---- Blurs, contrast stretch, white hairs, threshold and main area (RawImageFilters.cpp).
    // All work on the whole buffer, in place, and ignore the mask unless said otherwise.

    // Cross-shaped in-place blur: passes alternate a forward scan (rows and columns upward,
    // each pixel averaged with the L pixels after it and L - 1 before it along its row and
    // column) and a backward scan (the mirror image). Each pixel sees the values already
    // written in the same pass. Level < 1 or passes < 1: nothing.
    void setFastBlur(qint32 level, qint32 passes);
    // One pixel of the fast blur: all four bytes become the integer mean of the in-bounds
    // positions of its column and row windows (the pixel itself counted once in each).
    // Positions outside the buffer (negative included) change nothing.
    void doFastBlurAt(qint32 x, qint32 y, qint32 level, bool direction);
    // Box blur: each pixel, in row order and written back at once, becomes the byte-wise mean
    // of the in-bounds pixels of rows y - r .. y + r - 1 and columns x - r .. x + r - 1.
    // r < 1: nothing.
    void setBlur(qint32 radius);
    // Stretches every stored colour byte of the buffer (alpha and mask untouched) so that the
    // grey range of the rectangle (source coordinates) fills 0..255: the greys are those of the
    // stored bytes, and the range runs from the first to the last histogram bin holding more
    // than 0.1 % of the buffer's pixels. An empty rectangle, or one with no such bin, changes
    // nothing.
    void autoContrastWithSrcRect(const QRectF &rect);
    // The same over the whole buffer; a buffer made by size (scale 0) has no source rectangle
    // and is left alone.
    void autoContrast();
    // Moves each pixel's stored colour bytes by (equalised grey - grey), clamped to 0..255,
    // where the equalised grey comes from the running histogram of the stored greys. An empty
    // buffer is left alone.
    void histogrammeEqualization();
    // Under the mask (weight w = mask alpha / 255): adds luminosity x w to each channel, then
    // pulls each channel toward the pixel's grey by w x desaturation. Without a mask nothing
    // changes; transparent pixels stay transparent. contrast and medianLum have no effect.
    void applyWhiteHairsEffect(qint32 luminosity, float contrast, float desaturation, qint32 medianLum);
    // Alpha above t: opaque white; otherwise all 0.
    void applyAlphaThreshold(qint32 threshold);
    // A new buffer of this size marking the pixels within tolerance of the median colour on
    // each channel with (int)(w x 255) in all four bytes (w: the mask weight unless allPicture
    // is set; masked-out pixels stay 0), the others with 0.
    RawImage getImageOfMainArea(qint32 tolerance, bool allPicture) const;
    // Under the mask: pushes each channel away from the average lightness A by 0.6 of its
    // distance, adds the luminosity and takes 0.4 of the colour out, fully where the grey is
    // below A + luminosityTolerance and fading out (to the tenth power) above it. hueTolerance
    // has no effect. With drawAreas the two parts are coloured for inspection. A tolerance of
    // 255 or more leaves no range to fade over: the pixels at or above it are left alone.
    void addLuminosityOnMainArea(qint32 luminosity, qint32 luminosityTolerance, qint32 hueTolerance);
    // Test pattern by pixel index: first quarter of the pixels transparent, then opaque red,
    // green and blue.
    void testing();

    // ---- Area selection ("magic wand"): a selection buffer of the same size in which filled
    // areas are written with the target colour (opaque white added, (40, 0, 40, 0) subtracted).
    // Without an open selection, add and subtract do nothing and compare answers false.

    // Opens a selection (replacing any open one) with a buffer of all 0.
    void startMagickWand();
    // Flood fill from the point (source coordinates) over the pixels whose stored colour is
    // within tolerance of baseColor, writing the target colour into the selection.
    void addMagickWandAtPoint(QPointF point, qint32 tolerance, RGBColor baseColor);
    void subMagickWandAtPoint(QPointF point, qint32 tolerance, RGBColor baseColor);
    // Subtracts from a point in buffer pixels, the base colour being the average of the 4 x 4
    // square around it; nothing when the square is not wholly inside the buffer.
    void subMagickWandAtPoint(QPointF point, qint32 tolerance);
    // 4-connected flood fill from the buffer pixel (breadth first, each pixel queued once).
    void magickWandExtractAt(qint32 x, qint32 y);
    // Inside the buffer, not yet holding the target colour in the selection, and each stored
    // colour byte differing from color by less than tolerance.
    bool compareColorAtPoint(QPoint point, RGBColor color, qint32 tolerance) const;
    // The selection buffer (borrowed), or null without an open selection.
    const RawImage *getMagickWandImage() const { return m_magickWand.image.get(); }
    bool isMagickWand() const { return m_isMagickWand; }
    // Closes the selection and releases its buffer.
    void stopMagickWand();

private:
    bool allocate(QSizeF size);
    // Draws the bitmap stretched over a buffer of this size and returns its bytes in our layout.
    std::vector<uchar> drawBitmap(const QImage &bitmap) const;
    // Reference luminosities of the two halves (measured or stored).
    std::pair<qint32, qint32> referenceLuminosities() const;

    std::vector<uchar> m_imageData;
    qint32 m_width = 0;
    qint32 m_height = 0;
    qint32 m_bytesPerRow = 0;
    qint32 m_byteCount = 0;
    bool m_useHardEncodedAverage = false;
    RGBColor m_averageLeft, m_averageRight;
    qint32 m_averageLuminosityLeft = 0;
    qint32 m_averageLuminosityRight = 0;
    bool m_hasMask = false;
    std::vector<uchar> m_maskData;
    bool m_drawAreas = false;
    float m_scale = 0.0f;

    // The selection buffer; a copy of the pixel buffer gets a copy of it.
    struct SelectionBuffer {
        SelectionBuffer() = default;
        SelectionBuffer(const SelectionBuffer &other);
        SelectionBuffer &operator=(const SelectionBuffer &other);
        SelectionBuffer(SelectionBuffer &&) noexcept = default;
        SelectionBuffer &operator=(SelectionBuffer &&) noexcept = default;
        ~SelectionBuffer();
        std::unique_ptr<RawImage> image;
    };
    bool m_isMagickWand = false;
    SelectionBuffer m_magickWand;
    qint32 m_magickWandTolerance = 0;
    RGBColor m_magickWandBaseColor;
    // Alpha, red, green, blue, as written into the selection buffer.
    std::array<quint8, 4> m_magickWandTargetColor{};
};

} // namespace velm
