#pragma once
// The result screen's receiver of the workers' answers: it forgets the screen once the
// screen is destroyed, so a late answer reaches nothing. Main thread only.
#include "Log.h"
#include "VelmResultViewController.h"

#include <QPointer>

namespace velm {

// Passes the workers' answers to the screen while it exists.
class VelmResultViewController::Receiver : public VelmTransformationDelegate, public FaceDetectorDelegate {
public:
    explicit Receiver(VelmResultViewController *screen) : m_screen(screen) {}

    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation) override
    {
        return m_screen && m_screen->velmTransformationDidFinish(transformation);
    }
    bool faceDetectorDidFindFaces(const FaceDetectionResult &result) override
    {
        if (m_screen)
            m_screen->faceDetectorDidFindFaces(result);
        return true;
    }
    bool faceDetectorDidNotFindFaces() override
    {
        if (m_screen)
            m_screen->faceDetectorDidNotFindFaces();
        return true;
    }
    bool faceDetectorDidFail(const QString &error) override
    {
        Log::write(QStringLiteral("face detection failed: %1 (result screen)").arg(error));
        return faceDetectorDidNotFindFaces();
    }

private:
    QPointer<VelmResultViewController> m_screen;
};

} // namespace velm
