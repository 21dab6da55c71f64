#include "VelmTexture.h"

#include "GlesOffscreen.h"
#include "Image.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <array>

namespace velm {

namespace {
constexpr std::array<qint32, 11> kAuthorisedSides{2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
}

bool VelmTexture::isAutorizedSize(qint32 value)
{
    for (qint32 s : kAuthorisedSides)
        if (s == value)
            return true;
    return false;
}

qint32 VelmTexture::findNearestAutorizedSize(qint32 value)
{
    for (qint32 s : kAuthorisedSides)
        if (s > value)
            return s;
    return 0;
}

VelmTexture::VelmTexture(const Image &image)
{
    const QSize stored = image.bitmapSize();
    qint32 w = stored.width(), h = stored.height();
    if (!isAutorizedSize(w))
        w = findNearestAutorizedSize(w);
    if (!isAutorizedSize(h))
        h = findNearestAutorizedSize(h);
    // A side of 0 (an empty photo, or one beyond 2048) leaves nothing to upload.
    if (image.isNull() || w <= 0 || h <= 0)
        return;
    m_width = quint64(w);
    m_height = quint64(h);
    // The bitmap as stored, stretched over the whole texture, then turned over so that the first
    // row in memory is the photo's bottom row.
    QImage src = image.bitmap();
    if (src.size() != QSize(w, h))
        src = src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Kept in the bitmap's own byte order; loadTexture converts only where GL cannot take it.
    // A scaled copy is turned over in place rather than copied once more.
    m_data = std::move(src).mirrored(false, true);
    m_tag = !m_data.isNull();
}

VelmTexture::~VelmTexture()
{
    if (m_texId)
        glDeleteTextures(1, &m_texId);
}

void VelmTexture::loadTexture()
{
    if (!m_tag)
        return;
    glGenTextures(1, &m_texId);
    glBindTexture(GL_TEXTURE_2D, m_texId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (GlesOffscreen::supportsBgra()) {
        // EXT_texture_format_BGRA8888: internal format and format are both BGRA.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, GLsizei(m_width), GLsizei(m_height), 0, GL_BGRA_EXT,
                     GL_UNSIGNED_BYTE, m_data.constBits());
    } else {
        const QImage rgba = m_data.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(m_width), GLsizei(m_height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.constBits());
    }
    m_data = QImage();
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace velm
