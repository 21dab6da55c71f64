#include "BitmapContext.h"

#include <QColor>
#include <cairo.h>
#include <algorithm>
#include <cmath>
#include <utility>

namespace velm {

namespace {

// Blend mode -> Cairo operator. Cairo composes by the PDF blend formulas (B(cb, cs) of
// multiply, screen, darken and soft light, then the PDF compositing with the source's alpha),
// which is what the platform's modes compute; "source" replaces inside the drawn shape, as the
// platform's copy mode does. QPainter's soft light follows a different curve.
cairo_operator_t cairoOperator(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:    return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:  return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:    return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Darken:    return CAIRO_OPERATOR_DARKEN;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::Copy:      return CAIRO_OPERATOR_SOURCE;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_format_t cairoFormat(const QImage &image)
{
    return image.format() == QImage::Format_Alpha8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
}

// Cairo and QImage both pad rows to 4 bytes; checked once per image all the same.
bool strideMatches(const QImage &image)
{
    return cairo_format_stride_for_width(cairoFormat(image), image.width()) == image.bytesPerLine();
}

// A Cairo surface over a QImage's memory (ARGB32 premultiplied or Alpha8). Used only as a
// source or mask, so Cairo never writes into it.
cairo_surface_t *readSurface(const QImage &image)
{
    return cairo_image_surface_create_for_data(const_cast<uchar *>(image.constBits()), cairoFormat(image),
                                               image.width(), image.height(), int(image.bytesPerLine()));
}

// The image as Cairo reads it: premultiplied ARGB32 with Cairo's row length.
QImage sourceImage(const QImage &image)
{
    QImage src = image.format() == QImage::Format_ARGB32_Premultiplied
                     ? image
                     : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return strideMatches(src) ? src : QImage();
}

// Pattern matrix (user space -> image pixels) that lays the image upright over rect in a
// y-up user space: the image's top row runs along the rectangle's larger y.
cairo_matrix_t uprightMatrix(const QRectF &rect, QSize imageSize)
{
    const double sx = imageSize.width() / rect.width();
    const double sy = imageSize.height() / rect.height();
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, -sy, -rect.x() * sx, (rect.y() + rect.height()) * sy);
    return m;
}

// A pattern of the image laid upright over rect; its edges are held by a clip to rect, so
// padding keeps the border pixels from fading.
cairo_pattern_t *uprightPattern(cairo_surface_t *surface, const QRectF &rect, QSize imageSize)
{
    cairo_pattern_t *p = cairo_pattern_create_for_surface(surface);
    const cairo_matrix_t m = uprightMatrix(rect, imageSize);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    return p;
}

bool usableRect(const QRectF &rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
           && std::isfinite(rect.height()) && rect.width() > 0 && rect.height() > 0;
}

} // namespace

BitmapContext::BitmapContext(QSizeF size)
{
    const double w = std::trunc(size.width()), h = std::trunc(size.height());
    if (!(w >= 1 && h >= 1) || w * h > double(Image::kMaxPixels))
        return;
    m_image = QImage(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull() || !strideMatches(m_image)) {
        m_image = QImage();
        return;
    }
    m_image.fill(Qt::transparent);
    cairo_surface_t *surface = cairo_image_surface_create_for_data(m_image.bits(), CAIRO_FORMAT_ARGB32, m_image.width(),
                                                                   m_image.height(), int(m_image.bytesPerLine()));
    m_cr = cairo_create(surface);
    cairo_surface_destroy(surface);  // the context holds its own reference
    if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(m_cr);
        m_cr = nullptr;
        m_image = QImage();
        return;
    }
    // The platform's user space: origin bottom-left, y up.
    cairo_translate(m_cr, 0, h);
    cairo_scale(m_cr, 1, -1);
}

BitmapContext::~BitmapContext()
{
    if (m_cr)
        cairo_destroy(m_cr);
}

void BitmapContext::saveGState()
{
    if (!m_cr)
        return;
    cairo_save(m_cr);
    m_saved.push_back(m_state);
}

void BitmapContext::restoreGState()
{
    if (!m_cr || m_saved.empty())
        return;
    cairo_restore(m_cr);
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
}

void BitmapContext::translateCTM(double tx, double ty)
{
    if (m_cr && std::isfinite(tx) && std::isfinite(ty))
        cairo_translate(m_cr, tx, ty);
}

void BitmapContext::rotateCTM(double radians)
{
    if (m_cr && std::isfinite(radians))
        cairo_rotate(m_cr, radians);
}

void BitmapContext::scaleCTM(double sx, double sy)
{
    // A zero scale would make the matrix singular, which puts a Cairo context in error for
    // good; the platform simply draws nothing then, so the scale is refused.
    if (m_cr && std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0)
        cairo_scale(m_cr, sx, sy);
}

void BitmapContext::setBlendMode(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
    case BlendMode::Multiply:
    case BlendMode::Screen:
    case BlendMode::Darken:
    case BlendMode::SoftLight:
    case BlendMode::Copy:
        m_state.mode = mode;
        return;
    }
    m_state.mode = BlendMode::Normal;
}

void BitmapContext::setAlpha(double alpha)
{
    m_state.alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
}

void BitmapContext::paintSource()
{
    const cairo_operator_t op = cairoOperator(m_state.mode);
    if (!m_state.clip) {
        cairo_set_operator(m_cr, op);
        cairo_paint_with_alpha(m_cr, m_state.alpha);
        return;
    }
    // Cairo clips only to paths: the drawing goes into a group first, then reaches the
    // target through the coverage of the mask clips, in device space.
    cairo_push_group(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(m_cr, m_state.alpha);
    cairo_pop_group_to_source(m_cr);
    cairo_set_operator(m_cr, op);
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_surface_t *mask = readSurface(*m_state.clip);
    cairo_mask_surface(m_cr, mask, 0, 0);
    cairo_surface_destroy(mask);
    cairo_restore(m_cr);
}

void BitmapContext::drawImage(const QRectF &rect, const QImage &image)
{
    if (!m_cr || image.isNull() || !usableRect(rect))
        return;
    const QImage src = sourceImage(image);
    if (src.isNull())
        return;
    cairo_surface_t *surface = readSurface(src);
    cairo_pattern_t *pattern = uprightPattern(surface, rect, src.size());
    cairo_save(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(m_cr);
    cairo_set_source(m_cr, pattern);
    paintSource();
    cairo_restore(m_cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

void BitmapContext::fillRect(const QRectF &rect, const QColor &color)
{
    if (!m_cr || !usableRect(rect))
        return;
    cairo_save(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(m_cr);
    cairo_set_source_rgba(m_cr, color.redF(), color.greenF(), color.blueF(), color.alphaF());
    paintSource();
    cairo_restore(m_cr);
}

void BitmapContext::beginPath()
{
    if (m_cr)
        cairo_new_path(m_cr);
}

void BitmapContext::moveToPoint(double x, double y)
{
    // A NaN would put the Cairo context in error for good.
    if (m_cr && std::isfinite(x) && std::isfinite(y))
        cairo_move_to(m_cr, x, y);
}

void BitmapContext::addLineToPoint(double x, double y)
{
    if (m_cr && std::isfinite(x) && std::isfinite(y))
        cairo_line_to(m_cr, x, y);
}

void BitmapContext::closePath()
{
    if (m_cr && cairo_has_current_point(m_cr))
        cairo_close_path(m_cr);
}

void BitmapContext::setFillColor(const QColor &color)
{
    m_state.fill = color;
}

void BitmapContext::fillPath()
{
    if (!m_cr)
        return;
    cairo_save(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr);  // the path becomes the shape that paintSource fills; clears the path
    const QColor &c = m_state.fill;
    cairo_set_source_rgba(m_cr, c.redF(), c.greenF(), c.blueF(), c.alphaF());
    paintSource();
    cairo_restore(m_cr);
    cairo_new_path(m_cr);
}

BitmapContext::Pixels BitmapContext::beginPixelEdit()
{
    if (!m_cr)
        return {};
    cairo_surface_flush(cairo_get_target(m_cr));
    return {m_image.bits(), m_image.width(), m_image.height(), m_image.bytesPerLine()};
}

void BitmapContext::endPixelEdit()
{
    cairo_surface_mark_dirty(cairo_get_target(m_cr));
}

void BitmapContext::clipToImageMask(const QRectF &rect, const QImage &mask)
{
    clipToSamples(rect, mask, true);
}

void BitmapContext::clipToGreyImage(const QRectF &rect, const QImage &grey)
{
    clipToSamples(rect, grey, false);
}

void BitmapContext::clipToSamples(const QRectF &rect, const QImage &mask, bool dark)
{
    if (!m_cr)
        return;
    auto clip = std::make_shared<QImage>(m_image.size(), QImage::Format_Alpha8);
    clip->fill(0);
    const QImage src = mask.isNull() ? QImage() : sourceImage(mask);
    if (!src.isNull() && usableRect(rect) && strideMatches(*clip)) {
        // Coverage per mask pixel from its grey sample.
        QImage coverage(src.size(), QImage::Format_Alpha8);
        for (int y = 0; y < src.height(); ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            uchar *out = coverage.scanLine(y);
            for (int x = 0; x < src.width(); ++x) {
                const int sample = qGray(in[x]);
                out[x] = uchar(dark ? 255 - sample : sample);
            }
        }
        if (strideMatches(coverage)) {
            cairo_surface_t *target = cairo_image_surface_create_for_data(clip->bits(), CAIRO_FORMAT_A8, clip->width(),
                                                                          clip->height(), int(clip->bytesPerLine()));
            cairo_t *cr = cairo_create(target);
            cairo_matrix_t ctm;
            cairo_get_matrix(m_cr, &ctm);
            cairo_set_matrix(cr, &ctm);
            cairo_surface_t *surface = readSurface(coverage);
            cairo_pattern_t *pattern = uprightPattern(surface, rect, coverage.size());
            cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
            cairo_clip(cr);
            cairo_set_source(cr, pattern);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_reset_clip(cr);
            if (m_state.clip) {
                // Clips narrow one another: coverage multiplies.
                cairo_identity_matrix(cr);
                cairo_surface_t *previous = readSurface(*m_state.clip);
                cairo_set_source_surface(cr, previous, 0, 0);
                cairo_set_operator(cr, CAIRO_OPERATOR_IN);
                cairo_paint(cr);
                cairo_surface_destroy(previous);
            }
            cairo_destroy(cr);
            cairo_pattern_destroy(pattern);
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
            cairo_surface_finish(target);
            cairo_surface_destroy(target);
        }
    }
    m_state.clip = std::move(clip);
}

QImage BitmapContext::image() const
{
    if (!m_cr)
        return QImage();
    cairo_surface_flush(cairo_get_target(m_cr));
    return m_image.copy();
}

QImage BitmapContext::takeImage()
{
    if (!m_cr)
        return QImage();
    cairo_surface_flush(cairo_get_target(m_cr));
    cairo_destroy(m_cr);
    m_cr = nullptr;
    m_saved.clear();
    m_state = GState();
    return std::exchange(m_image, QImage());
}

} // namespace velm
