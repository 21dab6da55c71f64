#pragma once
// The offscreen picture that one transformation run bends: the photo as one texture mapped on
// a deformable grid, drawn as one triangle strip per grid row.
//
// A scene made without GL (the default) keeps its grid but never calls GL: nested effects use
// such a scene, with no grid at all, to compute their positions, and tests use one to check
// warps. The pipeline makes its scene with GL.
//
// The warp operations are virtual so that a test can record the calls an effect makes.
//
// Thread safety: one scene per run, on the run's thread.
#include "VelmGrid.h"

#include <QRectF>
#include <QSizeF>
#include <memory>

namespace velm {

class Image;
class VelmTexture;

class VelmScene {
public:
    explicit VelmScene(bool useGL = false);
    virtual ~VelmScene();
    VelmScene(const VelmScene &) = delete;
    VelmScene &operator=(const VelmScene &) = delete;

    // Makes the texture from the photo and uploads it (GL scenes only). Returns false when no
    // usable texture could be made (a side of 0 or beyond 2048).
    bool setImage(const Image &image);
    // The same with a texture prepared beforehand (its pixels can be prepared before any
    // context exists); uploads it when the scene draws with GL.
    bool setTexture(std::unique_ptr<VelmTexture> texture);
    // Sets the GL viewport; the first call fixes viewSize.
    void setViewportRect(QRectF rect);
    // Cell size in pixels; builds the grid over viewSize.
    void setGridSize(QSizeF cell);
    void setGrid();
    // Draws the grid with the texture (GL scenes only).
    void render();

    // Stepped stretch: splits one stretch into numSteps sub-stretches along the same line, the
    // first starting one whole step after start.
    virtual void stretchFromPoint(QPointF start, QPointF end, float radius);
    virtual void dilateAtPoint(QPointF centre, float radius, float strength);
    virtual void startCircleSafeZoneAtPoint(QPointF centre, float radius);
    virtual void stopCircleSafeZone();
    virtual void setCurvePower(float power);
    virtual void setSafeZoneCurvePower(float power);
    virtual void setNumSteps(qint32 steps) { m_numSteps = steps; }
    virtual void setStepLenght(float length) { m_stepLenght = length; }
    // The grid's fall-off shape and stretch variant (VelmGrid); a scene without a grid ignores
    // them. Effects that change them set them back before a nested warp that expects the
    // defaults.
    virtual void setCurveType(int type);
    virtual void setStretchType(int type);

    qint32 numSteps() const { return m_numSteps; }
    float stepLenght() const { return m_stepLenght; }
    VelmGrid *grid() { return m_grid.get(); }
    QSizeF viewSize() const { return m_viewSize; }
    QSizeF gridSize() const { return m_gridSize; }
    quint64 width() const { return m_width; }
    quint64 height() const { return m_height; }
    unsigned textureName() const { return m_textureName; }

private:
    void setupTriangle();

    bool m_useGL;
    std::unique_ptr<VelmTexture> m_texture;
    unsigned m_textureName = 0;
    quint64 m_width = 0, m_height = 0;
    std::unique_ptr<VelmGrid> m_grid;
    QSizeF m_gridSize;
    QSizeF m_viewSize{0, 0};
    qint32 m_numSteps = 1;
    float m_stepLenght = 1.0f;
};

} // namespace velm
