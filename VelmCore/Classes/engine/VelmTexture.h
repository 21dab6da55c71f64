#pragma once
// The photo as one OpenGL ES 1.1 texture. Each side of the bitmap is stretched to a power of
// two (2 ... 2048) and the rows are stored bottom row first, the order GL expects with texture
// coordinate 0 at the bottom.
//
// Thread safety: made and used on the run's thread, with its GL context current.
#include <QImage>

namespace velm {

class Image;

class VelmTexture {
public:
    // Prepares the pixel data; tag() tells whether there is data to upload (false when a side
    // is 0 or beyond 2048).
    explicit VelmTexture(const Image &image);
    ~VelmTexture();
    VelmTexture(const VelmTexture &) = delete;
    VelmTexture &operator=(const VelmTexture &) = delete;

    bool tag() const { return m_tag; }
    quint64 width() const { return m_width; }
    quint64 height() const { return m_height; }
    // The prepared pixels (premultiplied), first row = the photo's bottom row (until uploaded).
    const QImage &data() const { return m_data; }
    // Uploads the data (linear filtering) and frees it. Needs a current context.
    void loadTexture();
    unsigned textureName() const { return m_texId; }

    static bool isAutorizedSize(qint32 value);
    // The first authorised side strictly greater than value; 0 when none is.
    static qint32 findNearestAutorizedSize(qint32 value);

private:
    unsigned m_texId = 0;
    QImage m_data;
    quint64 m_width = 0, m_height = 0;
    bool m_tag = false;
};

} // namespace velm
