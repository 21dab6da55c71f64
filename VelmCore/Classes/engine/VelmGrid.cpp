/*
 * Keeps a warp lattice of (width + 1) × (height + 1) nodes, two floats each, in -1..1 coordinates:
 * m_baseGrid holds the rest positions and m_grid the warped ones, which resetGrid2D copies back.
 * setGrid2D must run before any warp. Stretches and dilations take points and radii in mesh
 * pixels, move nodes by a falloff of their distance, and storePixel turns each new position back
 * to -1..1. A circle safe zone, once started, damps the stretches near its centre.
 */
#include "VelmGrid.h"

#include "SafeMath.h"
#include "VelmGeometry.h"

#include <algorithm>
#include <cmath>

namespace velm {

namespace {
// True when a and b are certainly at least r apart: one coordinate alone differs by more than
// r (with a margin for the single-precision distance), so the exact test can be skipped.
inline bool farApart(QPointF a, QPointF b, float r)
{
    const double limit = double(r) * 1.001 + 1.0;
    return std::abs(a.x() - b.x()) > limit || std::abs(a.y() - b.y()) > limit;
}
} // namespace

void VelmGrid::setGrid2D(QSizeF cellSize, QSizeF meshSize)
{
    m_meshSize = meshSize;
    // Example: a 640-pixel mesh with 10-pixel cells gives 64 cells, so 65 nodes per row.
    const double w = meshSize.width() / cellSize.width();
    const double h = meshSize.height() / cellSize.height();
    // A zero, negative or non-finite cell gives an empty lattice instead of a huge one.
    m_width = (std::isfinite(w) && w > 0 && w < 65536) ? quint64(w) : 0;
    m_height = (std::isfinite(h) && h > 0 && h < 65536) ? quint64(h) : 0;
    // An empty lattice still keeps one node, so the warp loops, which need interior nodes, find
    // none.
    const std::size_t nodes = (m_width + 1) * (m_height + 1);
    m_baseGrid.assign(2 * nodes, 0.0f);
    if (m_width == 0 || m_height == 0) {
        m_grid = m_baseGrid;
        return;
    }
    for (quint64 j = 0; j <= m_height; ++j) {
        for (quint64 i = 0; i <= m_width; ++i) {
            const std::size_t k = index(int(i), int(j));
            // Example: with W = 64, i = 0 gives -1, i = 32 gives 0 and i = 64 gives 1.
            m_baseGrid[k] = 2.0f * float(i) / float(m_width) - 1.0f;
            m_baseGrid[k + 1] = 2.0f * float(j) / float(m_height) - 1.0f;
        }
    }
    m_grid = m_baseGrid;
}

void VelmGrid::resetGrid2D()
{
    m_grid = m_baseGrid;
}

QPointF VelmGrid::getGrid2DPoint(int i, int j) const
{
    const std::size_t k = index(i, j);
    return QPointF(m_grid[k], m_grid[k + 1]);
}

QPointF VelmGrid::getBaseGrid2DPoint(int i, int j) const
{
    const std::size_t k = index(i, j);
    return QPointF(m_baseGrid[k], m_baseGrid[k + 1]);
}

void VelmGrid::storePixel(std::size_t idx, QPointF p)
{
    // Example: x = 320 on a 640-wide mesh is stored as 0.
    m_grid[idx] = static_cast<float>(2.0 * p.x() / m_meshSize.width() - 1.0);
    m_grid[idx + 1] = static_cast<float>(2.0 * p.y() / m_meshSize.height() - 1.0);
}

void VelmGrid::setGrid2DPointPosition(int i, int j, QPointF pixel)
{
    storePixel(index(i, j), pixel);
}

QPointF VelmGrid::getGrid2DImage(int i, int j) const
{
    // The node's rest position as a 0..1 image coordinate, independent of any warp.
    return QPointF(double(i) / double(m_width), double(j) / double(m_height));
}

void VelmGrid::startCircleSafeZoneAtPoint(QPointF centre, float radius)
{
    // The zone then applies to every later stretch through safeZoneFactor and move.
    m_isCircleSafeZone = true;
    m_circleSafeZonePoint = centre;
    m_circleSafeZoneRadius = radius;
}

float VelmGrid::falloff(float t) const
{
    // Both curves give 1 at t = 0 and 0 at t = 1; with power 2 and t = 0.5, type 1 gives 0.75 and
    // the other 0.25.
    if (m_curveType == 1)
        return 1.0f - std::pow(t, m_curvePower);
    return std::pow(1.0f - t, m_curvePower);
}

// 1 inside the zone, 0 on its edge, rising to 1 at `span` pixels beyond the edge.
float VelmGrid::safeZoneFactor(double dz, double span) const
{
    if (!m_isCircleSafeZone)
        return 1.0f;
    // Example: radius 50, dz 75, span 50 give u = 0.5 and, with power 2, g = 0.75. Inside the zone
    // u < 0 makes g negative, and past the span g can leave 0..1 or be NaN, so all these fall back
    // to 1.
    const float u = static_cast<float>((dz - m_circleSafeZoneRadius) / span);
    float g = 1.0f - std::pow(1.0f - u, m_safeZoneCurvePower);
    if (g > 1.0f || g < 0.0f || !std::isfinite(g))
        g = 1.0f;
    return g;
}

void VelmGrid::move(std::size_t idx, QPointF from, QPointF m, double dz)
{
    QPointF to;
    if (!m_isCircleSafeZone) {
        to = from + m;
    } else {
        // Nodes inside the zone move only 5% of the way; outside it they move the full amount.
        to = from + 0.05 * m;
        if (dz > m_circleSafeZoneRadius)
            to += 0.95 * m;
    }
    // A non-finite target leaves the node where it was.
    if (isFinitePoint(to))
        storePixel(idx, to);
}

void VelmGrid::stretchFromPoint(QPointF start, QPointF end, float radius)
{
    if (!isFinitePoint(start) || !isFinitePoint(end) || !std::isfinite(radius) || m_grid.empty())
        return;
    m_startPoint = start;
    m_endPoint = end;
    m_radius = radius;
    if (m_stretchType == 3)
        stretch3();
    else if (m_stretchType == 2)
        stretch2();
}

void VelmGrid::stretch2()
{
    const int W = int(m_width), H = int(m_height);
    // The node nearest the start, among the nodes a stretch may move.
    float best = 10000.0f;
    int i0 = -1, j0 = -1;
    // Only nodes 1..W-2 and 1..H-2 are searched and moved, so the border and the row and column
    // next to the far border stay fixed.
    for (int i = 1; i <= W - 2; ++i) {
        for (int j = 1; j <= H - 2; ++j) {
            const float d = static_cast<float>(pointDistance(pixelAt(index(i, j), m_grid), m_startPoint));
            if (d < best) {
                best = d;
                i0 = i;
                j0 = j;
            }
        }
    }
    if (i0 < 0)
        return;
    // The radius in lattice steps: for example 30 pixels over 10-pixel cells gives R = 3.
    const float R = m_radius / static_cast<float>(m_meshSize.width() / double(W));
    // The gap between the start and the zone's edge, over which safeZoneFactor rises back to 1.
    const double span = pointDistance(m_startPoint, m_circleSafeZonePoint) - m_circleSafeZoneRadius;
    const QPointF delta = m_endPoint - m_startPoint;
    // Only nodes within R index steps of the nearest node can be moved; the rest are skipped
    // without changing the result.
    const int reach = std::isfinite(R) ? toInt<int>(std::ceil(std::min(R, float(W + H)))) : W + H;
    const int iLo = std::max(1, i0 - reach), iHi = std::min(W - 2, i0 + reach);
    const int jLo = std::max(1, j0 - reach), jHi = std::min(H - 2, j0 + reach);
    for (int i = iLo; i <= iHi; ++i) {
        for (int j = jLo; j <= jHi; ++j) {
            // Distance is counted in lattice index steps from the nearest node, not in pixels, so
            // the falloff follows the lattice.
            const float d = static_cast<float>(pointDistance(QPointF(i, j), QPointF(i0, j0)));
            if (!(d < R))
                continue;
            const std::size_t k = index(i, j);
            const QPointF p = pixelAt(k, m_grid);
            const double dz = pointDistance(p, m_circleSafeZonePoint);
            const float f = falloff(d / R);
            const float g = safeZoneFactor(dz, span);
            move(k, p, double(f) * double(g) * delta, dz);
        }
    }
}

void VelmGrid::stretch3()
{
    const int W = int(m_width), H = int(m_height);
    // Unlike stretch2, the span also adds the stretch radius.
    const double span = pointDistance(m_startPoint, m_circleSafeZonePoint) + m_radius - m_circleSafeZoneRadius;
    const QPointF delta = m_endPoint - m_startPoint;
    for (int i = 1; i <= W - 2; ++i) {
        for (int j = 1; j <= H - 2; ++j) {
            const std::size_t k = index(i, j);
            // With m_useBaseGrid, distances and the new position both start from the rest
            // position, so this stretch replaces rather than adds to an earlier warp of the node.
            const QPointF p = pixelAt(k, m_useBaseGrid ? m_baseGrid : m_grid);
            if (farApart(p, m_startPoint, m_radius))
                continue;
            const double dz = pointDistance(p, m_circleSafeZonePoint);
            // Nodes inside the zone are skipped entirely here, whereas stretch2 still moves them
            // by 5%.
            if (m_isCircleSafeZone && static_cast<float>(dz) < m_circleSafeZoneRadius)
                continue;
            const float d = static_cast<float>(pointDistance(p, m_startPoint));
            if (!(d < m_radius))
                continue;
            const float f = falloff(d / m_radius);
            const float g = safeZoneFactor(dz, span);
            move(k, p, double(f) * double(g) * delta, dz);
        }
    }
}

void VelmGrid::dilateAtPoint(QPointF centre, float radius, float strength)
{
    if (!isFinitePoint(centre) || !std::isfinite(radius) || !std::isfinite(strength) || m_grid.empty())
        return;
    m_startPoint = centre;
    m_radius = radius;
    dilate(strength);
}

void VelmGrid::dilate(float strength)
{
    const int W = int(m_width), H = int(m_height);
    // Every node except the outer border can move, a wider range than the stretches use.
    for (int i = 1; i <= W - 1; ++i) {
        for (int j = 1; j <= H - 1; ++j) {
            const std::size_t k = index(i, j);
            const QPointF p = pixelAt(k, m_grid);
            if (farApart(p, m_startPoint, m_radius))
                continue;
            const float d = static_cast<float>(pointDistance(p, m_startPoint));
            if (!(d < m_radius))
                continue;
            const float w = 1.0f - d / m_radius;
            // Example: strength 0.5 at half the radius gives w = 0.5 and a = 0.125, pushing the
            // node 12.5% further from the centre.
            const float a = static_cast<float>(double(strength) * double(w) * double(w));
            const QPointF to = p + (p - m_startPoint) * double(a);
            if (isFinitePoint(to))
                storePixel(k, to);
        }
    }
}

} // namespace velm
