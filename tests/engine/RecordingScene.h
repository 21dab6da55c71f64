#pragma once
// A scene that records every warp call an effect makes, and still passes it on to its grid.
#include "VelmScene.h"

#include <QString>
#include <QStringList>

namespace velm::test {

class RecordingScene : public VelmScene {
public:
    struct Call {
        // S stretch, D dilate, Z safe zone on, z off, C curve power, N steps, L step length,
        // P safe-zone curve power, T curve type, Y stretch type
        char op;
        QPointF a, b;
        double x = 0, y = 0;
    };

    void stretchFromPoint(QPointF start, QPointF end, float radius) override
    {
        calls.push_back({'S', start, end, radius, 0});
        VelmScene::stretchFromPoint(start, end, radius);
    }
    void dilateAtPoint(QPointF centre, float radius, float strength) override
    {
        calls.push_back({'D', centre, {}, radius, strength});
        VelmScene::dilateAtPoint(centre, radius, strength);
    }
    void startCircleSafeZoneAtPoint(QPointF centre, float radius) override
    {
        calls.push_back({'Z', centre, {}, radius, 0});
        VelmScene::startCircleSafeZoneAtPoint(centre, radius);
    }
    void stopCircleSafeZone() override
    {
        calls.push_back({'z', {}, {}, 0, 0});
        VelmScene::stopCircleSafeZone();
    }
    void setCurvePower(float p) override
    {
        calls.push_back({'C', {}, {}, p, 0});
        VelmScene::setCurvePower(p);
    }
    void setNumSteps(qint32 n) override
    {
        calls.push_back({'N', {}, {}, double(n), 0});
        VelmScene::setNumSteps(n);
    }
    void setStepLenght(float l) override
    {
        calls.push_back({'L', {}, {}, l, 0});
        VelmScene::setStepLenght(l);
    }

    void setSafeZoneCurvePower(float p) override
    {
        calls.push_back({'P', {}, {}, p, 0});
        VelmScene::setSafeZoneCurvePower(p);
    }
    void setCurveType(int type) override
    {
        calls.push_back({'T', {}, {}, double(type), 0});
        VelmScene::setCurveType(type);
    }
    void setStretchType(int type) override
    {
        calls.push_back({'Y', {}, {}, double(type), 0});
        VelmScene::setStretchType(type);
    }

    // The operations as a string of their letters, e.g. "CSSSSCDDD...".
    QString ops() const
    {
        QString s;
        for (const Call &c : calls)
            s += QLatin1Char(c.op);
        return s;
    }

    std::vector<Call> calls;
};

} // namespace velm::test
