#pragma once
// The faces of a picture as the command line finds them.
#include "FaceDetector.h"
#include "SourcePhoto.h"

#include <QImage>
#include <QList>
#include <gtest/gtest.h>

namespace velm::test {

// The faces of a picture as the command line finds them, in its own pixels: detected on the
// reduced copy the command line detects on, then carried back to the picture.
inline QList<FaceInfo> facesIn(const QImage &picture)
{
    const SourcePhoto source{Image(picture)};
    QString error;
    const Image copy = source.detectionCopy(&error);
    FaceDetector detector;
    const auto faces = detector.detectFacesSynchronously(copy, &error);
    EXPECT_TRUE(faces.has_value()) << error.toStdString();
    return faces ? source.facesInPhoto(*faces, copy.uprightSize()) : QList<FaceInfo>{};
}

} // namespace velm::test
