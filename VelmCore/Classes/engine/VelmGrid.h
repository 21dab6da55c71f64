#pragma once
// The deformable mesh: a lattice of (W + 1) x (H + 1) nodes over the output image whose
// positions the warps move, each node keeping its undeformed texture coordinate.
//
// Node (i, j), i across and j upwards, is pair i + j * (W + 1) of the arrays, in normalised
// device coordinates (-1..1, j = 0 at the bottom). Warp arguments are mesh pixels, origin at
// the bottom-left.
//
// Non-finite warp arguments (a NaN point or radius from degenerate markers) are ignored, so the
// lattice never holds a NaN.
//
// Thread safety: one grid per run, used on the run's thread only.
#include <QPointF>
#include <QSizeF>
#include <vector>

namespace velm {

class VelmGrid {
public:
    VelmGrid() = default;

    // W = mesh width / cell width, H = mesh height / cell height (truncated); fills both arrays
    // with the undeformed lattice.
    void setGrid2D(QSizeF cellSize, QSizeF meshSize);
    // Restores the undeformed lattice.
    void resetGrid2D();

    quint64 width() const { return m_width; }
    quint64 height() const { return m_height; }
    QSizeF meshSize() const { return m_meshSize; }
    bool isEmpty() const { return m_grid.empty(); }

    QPointF getGrid2DPoint(int i, int j) const;          // current, normalised
    QPointF getBaseGrid2DPoint(int i, int j) const;      // undeformed, normalised
    QPointF getGrid2DPointPosition(QPointF ndc) const    // normalised -> mesh pixels
    {
        return QPointF((ndc.x() + 1.0) / 2.0 * m_meshSize.width(), (ndc.y() + 1.0) / 2.0 * m_meshSize.height());
    }
    void setGrid2DPointPosition(int i, int j, QPointF pixel);
    QPointF getGrid2DImage(int i, int j) const;          // texture coordinate (i / W, j / H)
    // Current node positions, pairs of floats.
    const std::vector<float> &grid2D() const { return m_grid; }

    // Pulls the region around start towards end (variant chosen by the stretch type).
    void stretchFromPoint(QPointF start, QPointF end, float radius);
    // Pushes nodes within radius away from the centre (positive strength) or pulls them in.
    void dilateAtPoint(QPointF centre, float radius, float strength);
    // Shields a circle from later stretches until stopCircleSafeZone.
    void startCircleSafeZoneAtPoint(QPointF centre, float radius);
    void stopCircleSafeZone() { m_isCircleSafeZone = false; }

    void setCurvePower(float p) { m_curvePower = p; }
    void setSafeZoneCurvePower(float q) { m_safeZoneCurvePower = q; }
    void setCurveType(int type) { m_curveType = type; }
    void setUseBaseGrid(bool use) { m_useBaseGrid = use; }
    void setStretchType(int type) { m_stretchType = type; }
    float curvePower() const { return m_curvePower; }
    int curveType() const { return m_curveType; }
    int stretchType() const { return m_stretchType; }
    bool isCircleSafeZone() const { return m_isCircleSafeZone; }

private:
    std::size_t index(int i, int j) const { return 2 * (std::size_t(i) + std::size_t(j) * (m_width + 1)); }
    QPointF pixelAt(std::size_t idx, const std::vector<float> &a) const
    {
        return getGrid2DPointPosition(QPointF(a[idx], a[idx + 1]));
    }
    void storePixel(std::size_t idx, QPointF pixel);
    float falloff(float t) const;
    float safeZoneFactor(double dz, double span) const;
    void move(std::size_t idx, QPointF from, QPointF m, double dz);
    void stretch2();
    void stretch3();
    void dilate(float strength);

    quint64 m_width = 0, m_height = 0;
    QSizeF m_meshSize;
    QPointF m_startPoint, m_endPoint;
    float m_radius = 0;
    std::vector<float> m_baseGrid, m_grid;
    bool m_isCircleSafeZone = false;
    QPointF m_circleSafeZonePoint;
    float m_circleSafeZoneRadius = 0;
    float m_curvePower = 1.0f;
    float m_safeZoneCurvePower = 5.0f;
    int m_curveType = 0;
    bool m_useBaseGrid = false;
    int m_stretchType = 2;
};

} // namespace velm
