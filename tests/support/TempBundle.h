#pragma once
// A test fixture with a bundle of its own in a temporary folder (holding only the files the test
// writes), an empty named-image cache and the log lines captured.
#include "Bundle.h"
#include "Log.h"
#include "NamedImages.h"
#include "TestEnvironment.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace velm::test {

class TempBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousRoot = Bundle::root();
        m_dir = tempDir();
        Bundle::setRoot(m_dir);
        NamedImages::clear();
        m_previousSink = Log::setSink([this](const QString &line) { m_log.push_back(line); });
    }
    void TearDown() override
    {
        Log::setSink(m_previousSink);
        Bundle::setRoot(m_previousRoot);
        NamedImages::clear();
    }
    // Writes an image into the bundle as PNG.
    void writeImage(const QString &name, const QImage &img)
    {
        ASSERT_TRUE(img.save(m_dir + QLatin1Char('/') + name, "PNG"));
    }
    void writeSolid(const QString &name, QSize size, QColor colour)
    {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        writeImage(name, img);
    }
    bool logged(const QString &part) const
    {
        return std::any_of(m_log.begin(), m_log.end(), [&](const QString &l) { return l.contains(part); });
    }

    QString m_dir, m_previousRoot;
    Log::Sink m_previousSink;
    std::vector<QString> m_log;
};

} // namespace velm::test
