#pragma once
// A bitmap context as the phone platform's 2D library offers it, drawn by Cairo straight into
// the memory of a QImage (Format_ARGB32_Premultiplied and Cairo's ARGB32 share one layout:
// premultiplied alpha first in native-endian 32-bit words, bytes B, G, R, A on this machine).
//
// Coordinates: user space starts with its origin at the bottom-left corner, y up, in pixels;
// translate, rotate (counter-clockwise for a positive angle) and scale compose onto it.
// drawImage puts an image upright into a rectangle of the current user space, whatever the
// flip, as the platform does. Each gstate holds the transform, blend mode, global alpha and
// clip; saveGState / restoreGState push and pop all of them.
//
// Thread safety: one context per thread. Source images are only read and may be shared.
#include "Image.h"

#include <QColor>

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

using cairo_t = struct _cairo;

namespace velm {

// The blend modes used by the effects, numbered as the platform numbers them.
enum class BlendMode : int {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Darken = 4,
    SoftLight = 8,
    Copy = 17,
};

class BitmapContext {
public:
    // A context of the size (each side truncated toward zero), every pixel transparent.
    // A side of 0, a negative or non-finite size, or more than Image::kMaxPixels gives a null
    // context on which every call does nothing.
    explicit BitmapContext(QSizeF size);
    ~BitmapContext();
    BitmapContext(const BitmapContext &) = delete;
    BitmapContext &operator=(const BitmapContext &) = delete;

    bool isNull() const { return m_cr == nullptr; }
    QSize size() const { return m_image.size(); }

    void saveGState();
    // Pops the last saved gstate; without one it does nothing.
    void restoreGState();

    void translateCTM(double tx, double ty);
    void rotateCTM(double radians);
    void scaleCTM(double sx, double sy);

    // A value the enum does not name is treated as Normal.
    void setBlendMode(BlendMode mode);
    // Clamped to 0..1; NaN gives 0.
    void setAlpha(double alpha);

    // Draws the image stretched over the rectangle (current user space), top row at the
    // rectangle's top edge (its larger y), with the blend mode, alpha and clip. A null image or
    // an empty rectangle draws nothing.
    void drawImage(const QRectF &rect, const QImage &image);
    void drawImage(const QRectF &rect, const Image &image) { drawImage(rect, image.bitmap()); }
    // Fills the rectangle with the colour, with the blend mode, alpha and clip.
    void fillRect(const QRectF &rect, const QColor &color);

    // The current path, in the current user space at the time each point is added (as the
    // platform keeps it). A point that is not finite is left out of the path; lineTo without
    // a current point starts the path there. fillPath fills the path by the non-zero winding
    // rule with the fill colour, blend mode, alpha and clip, then clears it.
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void closePath();
    void fillPath();
    // Fill colour of fillPath (not premultiplied; its alpha multiplies the global alpha).
    void setFillColor(const QColor &color);

    // The canvas's own pixels for a change in place: rows top first, premultiplied ARGB32 in
    // native-endian words (on this machine bytes B, G, R, A). Valid until the next drawing
    // call; nothing else draws while edit runs. Does nothing on a null context.
    struct Pixels {
        uchar *bits = nullptr;
        int width = 0;
        int height = 0;
        qsizetype bytesPerLine = 0;
    };
    template <class F>
    void editPixels(F edit)
    {
        Pixels px = beginPixelEdit();
        if (!px.bits)
            return;
        edit(px);
        endPixelEdit();
    }

    // Narrows the clip to a mask laid upright over the rectangle like drawImage; outside the
    // rectangle nothing is drawn any more. Each mask pixel's sample is the grey of its stored
    // (premultiplied) colour, 0..255.
    //  - image-mask rule: a sample of 0 lets drawing through, 255 holds it back (transparent
    //    pixels count as 0, so they let it through);
    //  - grey-image rule: the reverse, 255 lets drawing through and 0 holds it back.
    // A null mask or an empty rectangle clips everything away.
    void clipToImageMask(const QRectF &rect, const QImage &mask);
    void clipToGreyImage(const QRectF &rect, const QImage &grey);

    // A copy of the pixels, rows top first, Format_ARGB32_Premultiplied (null for a null
    // context).
    QImage image() const;
    // The same as an image of scale 1.
    Image makeImage() const { return Image(image()); }
    // Hands the pixels over without copying; the context is null afterwards.
    QImage takeImage();

private:
    Pixels beginPixelEdit();
    void endPixelEdit();

    struct GState {
        double alpha = 1.0;
        BlendMode mode = BlendMode::Normal;
        QColor fill = QColor(0, 0, 0);
        // Coverage of the mask clips so far, device pixels (rows top first); null: no mask clip.
        std::shared_ptr<const QImage> clip;
    };
    void clipToSamples(const QRectF &rect, const QImage &mask, bool dark);
    // Paints the current source through the clip mask (or straight) with blend mode and alpha.
    void paintSource();

    QImage m_image;
    cairo_t *m_cr = nullptr;
    GState m_state;
    std::vector<GState> m_saved;
};

} // namespace velm
