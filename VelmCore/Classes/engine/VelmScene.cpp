/*
 * Holds one photo texture and a VelmGrid; with GL it draws the grid row by row as textured
 * triangle strips, and without GL it only keeps and warps the grid. setImage or setTexture
 * supplies the texture. setViewportRect fixes the view size on its first call, and setGridSize
 * needs that size to derive the lattice counts and rebuild the grid. Warp calls and their settings
 * are passed on only when a grid exists, so a scene without one ignores them.
 */
#include "VelmScene.h"

#include "Image.h"
#include "SafeMath.h"
#include "VelmGeometry.h"
#include "VelmTexture.h"

#include <GLES/gl.h>
#include <cmath>
#include <vector>

namespace velm {

VelmScene::VelmScene(bool useGL) : m_useGL(useGL) {}

VelmScene::~VelmScene() = default;

bool VelmScene::setImage(const Image &image)
{
    return setTexture(std::make_unique<VelmTexture>(image));
}

bool VelmScene::setTexture(std::unique_ptr<VelmTexture> texture)
{
    m_texture = std::move(texture);
    // The name is cleared before the checks, so a failed or non-GL call leaves render binding 0
    // rather than an earlier texture's name.
    m_textureName = 0;
    if (!m_texture || !m_texture->tag())
        return false;
    if (m_useGL) {
        m_texture->loadTexture();
        m_textureName = m_texture->textureName();
    }
    return true;
}

void VelmScene::setViewportRect(QRectF rect)
{
    if (m_useGL)
        glViewport(0, 0, toInt<GLsizei>(rect.width()), toInt<GLsizei>(rect.height()));
    // viewSize is set only while it is still 0 by 0, so later calls change the GL viewport but not
    // the extent the grid is built over.
    if (m_viewSize.width() == 0 && m_viewSize.height() == 0)
        m_viewSize = rect.size();
}

void VelmScene::setGridSize(QSizeF cell)
{
    m_gridSize = cell;
    const double w = m_viewSize.width() / cell.width();
    const double h = m_viewSize.height() / cell.height();
    // A zero, negative or non-finite ratio gives 0. A zero cell width, for instance, makes the
    // ratio infinite. Otherwise the ratio truncates: 640 / 30 = 21.33 gives 21.
    m_width = (std::isfinite(w) && w > 0) ? quint64(w) : 0;
    m_height = (std::isfinite(h) && h > 0) ? quint64(h) : 0;
    setGrid();
}

void VelmScene::setGrid()
{
    // A fresh grid replaces any previous one, so warps already applied are lost.
    m_grid = std::make_unique<VelmGrid>();
    m_grid->setGrid2D(m_gridSize, m_viewSize);
}

void VelmScene::render()
{
    if (!m_useGL)
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_textureName);
    setupTriangle();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void VelmScene::setupTriangle()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    const quint64 W = m_grid ? m_grid->width() : 0;
    const quint64 H = m_grid ? m_grid->height() : 0;
    if (H > 0 && W > 0) {
        const std::vector<float> &nodes = m_grid->grid2D();
        // Each row j is one strip: vertex 2i is node (i, j) and vertex 2i+1 is node (i, j+1),
        // giving 2W+2 vertices reused row after row. The texture coordinates stay at the
        // undeformed (i/W, j/H), so moving a node moves the picture with it.
        std::vector<float> vertices(6 * (W + 1));
        std::vector<float> texCoords(4 * (W + 1));
        for (quint64 j = 0; j < H; ++j) {
            for (quint64 i = 0; i <= W; ++i) {
                for (quint64 row = 0; row < 2; ++row) {
                    const std::size_t node = 2 * (i + (j + row) * (W + 1));
                    const std::size_t v = 2 * i + row;
                    vertices[3 * v] = nodes[node];
                    vertices[3 * v + 1] = nodes[node + 1];
                    vertices[3 * v + 2] = 0.0f;
                    texCoords[2 * v] = float(i) / float(W);
                    texCoords[2 * v + 1] = float(j + row) / float(H);
                }
            }
            glVertexPointer(3, GL_FLOAT, 0, vertices.data());
            glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
            glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(2 * W + 2));
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void VelmScene::stretchFromPoint(QPointF p0, QPointF p1, float radius)
{
    const QPointF d = normalizeVector(p1 - p0);
    const float L = static_cast<float>(vectorLength(p1 - p0));
    const qint32 n = m_numSteps;
    // Returning here also keeps the division by n below from dividing by zero.
    if (n < 1)
        return;
    // Example: L = 100, n = 4, step length 1.5 give s = 25 and m = 37.5. The sub-stretches start
    // 25, 50, 75 and 100 from p0, each pulling toward a point 37.5 further along the line.
    const float s = L / float(n);
    const float m = s * m_stepLenght;
    QPointF o(0, 0);
    for (qint32 k = 0; k < n; ++k) {
        o += d * double(s);
        const QPointF a = p0 + o;
        const QPointF b = a + d * double(m);
        // Equal start and end points give a NaN direction: that sub-stretch is skipped.
        if (std::isnan(a.x()) || std::isnan(b.x()))
            continue;
        if (m_grid)
            m_grid->stretchFromPoint(a, b, radius);
    }
}

void VelmScene::dilateAtPoint(QPointF centre, float radius, float strength)
{
    if (m_grid)
        m_grid->dilateAtPoint(centre, radius, strength);
}

void VelmScene::startCircleSafeZoneAtPoint(QPointF centre, float radius)
{
    if (m_grid)
        m_grid->startCircleSafeZoneAtPoint(centre, radius);
}

void VelmScene::stopCircleSafeZone()
{
    if (m_grid)
        m_grid->stopCircleSafeZone();
}

void VelmScene::setCurvePower(float power)
{
    if (m_grid)
        m_grid->setCurvePower(power);
}

void VelmScene::setSafeZoneCurvePower(float power)
{
    if (m_grid)
        m_grid->setSafeZoneCurvePower(power);
}

void VelmScene::setCurveType(int type)
{
    if (m_grid)
        m_grid->setCurveType(type);
}

void VelmScene::setStretchType(int type)
{
    if (m_grid)
        m_grid->setStretchType(type);
}

} // namespace velm
