// The pipeline on real OpenGL ES 1.1 (EGL, Mesa's llvmpipe where there is no GPU). EGL is a
// required part of the product: a context that cannot be made fails these tests, naming the
// failing EGL step.
#include "GlesOffscreen.h"
#include "Log.h"
#include "TestEnvironment.h"
#include "VelmScene.h"
#include "VelmTransformation.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <thread>

using namespace velm;

namespace {

class Recorder : public VelmTransformationDelegate {
public:
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &t) override
    {
        ++calls;
        ++*messages;
        image = t->getImage();
        error = t->errorString();
        onMainThread = MainThread::isMainThread();
        return true;
    }
    int calls = 0;
    // The same count, shared so that it can be read after the recorder is gone.
    std::shared_ptr<int> messages = std::make_shared<int>(0);
    Image image;
    QString error;
    bool onMainThread = false;
};

// Runs a transformation through its thread and waits for its report (or for the thread to end
// when there is no delegate to report to).
Image runThroughPipeline(const std::shared_ptr<VelmTransformation> &t, const std::shared_ptr<Recorder> &rec)
{
    PhotoState state;
    state.originalImage = t->getOriginalImage();
    t->setPhotoState(state);
    t->setDevice(DeviceProfile::phone());
    t->setDelegate(rec);
    t->startTransformation();
    EXPECT_TRUE(test::dispatcher()->pumpUntil([&] { return rec->calls > 0; }, 60));
    return rec->image;
}

QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 128));
    return img;
}

} // namespace

TEST(GlesOffscreen, ContextCanBeMade)
{
    QString error;
    auto gl = GlesOffscreen::create(&error);
    ASSERT_TRUE(gl) << "EGL/OpenGL ES 1.1 context: " << error.toStdString();
    EXPECT_FALSE(GlesOffscreen::displayKind().isEmpty());
    EXPECT_TRUE(gl->createFramebuffer(64, 32, &error)) << error.toStdString();
    EXPECT_FALSE(gl->createFramebuffer(0, 32, &error));
}

TEST(GlesOffscreen, ContextsCanBeMadeWhileTheDisplayIsStillOpening)
{
    // The command line starts opening the display before it decodes its photo; contexts asked
    // for meanwhile, from any thread, wait for it rather than opening a second one.
    auto first = GlesOffscreen::preload();
    auto second = GlesOffscreen::preload();
    bool made[2] = {false, false};
    auto make = [&made](int i) {
        QString error;
        auto gl = GlesOffscreen::create(&error);
        made[i] = gl && gl->createFramebuffer(16, 16, &error);
    };
    std::thread other(make, 1);
    make(0);
    other.join();
    EXPECT_TRUE(made[0]);
    EXPECT_TRUE(made[1]);
}

TEST(TransformationPipeline, IdentityRenderReproducesTheGradient)
{
    // A 256 x 256 photo needs no stretching, so the identity mesh must give the photo back
    // within the rounding of linear filtering.
    const QImage src = gradient(256, 256);
    auto t = std::make_shared<VelmTransformation>(Image(src));
    auto rec = std::make_shared<Recorder>();
    const Image out = runThroughPipeline(t, rec);
    ASSERT_FALSE(out.isNull()) << rec->error.toStdString();
    EXPECT_EQ(out.bitmapSize(), QSize(256, 256));
    EXPECT_LT(test::meanAbsDifference(out.bitmap(), src), 1.5);
    EXPECT_TRUE(rec->onMainThread);
}

TEST(TransformationPipeline, OutputIsUprightAtFullSize)
{
    // Red top half, blue bottom half, 640 x 960 on a phone of scale 2.
    QImage src(640, 960, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::blue);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            src.setPixel(x, y, qRgb(255, 0, 0));
    auto t = std::make_shared<VelmTransformation>(Image(src));
    auto rec = std::make_shared<Recorder>();
    const Image out = runThroughPipeline(t, rec);
    ASSERT_FALSE(out.isNull()) << rec->error.toStdString();
    EXPECT_EQ(out.bitmapSize(), QSize(640, 960));
    EXPECT_DOUBLE_EQ(out.scale(), 1.0);
    const auto top = test::regionMean(out.bitmap(), QRect(0, 0, 640, 400));
    const auto bottom = test::regionMean(out.bitmap(), QRect(0, 560, 640, 400));
    EXPECT_GT(top.r, 250);
    EXPECT_LT(top.b, 5);
    EXPECT_GT(bottom.b, 250);
    EXPECT_LT(bottom.r, 5);
}

TEST(TransformationPipeline, GridOfEightPixelCellsOnAScaleTwoPhone)
{
    class Probe : public VelmTransformation {
    public:
        using VelmTransformation::VelmTransformation;
        void doOpenGLTransformOnScene(VelmScene &scene) override
        {
            cells = QSize(int(scene.width()), int(scene.height()));
            cell = scene.gridSize();
        }
        QSize cells;
        QSizeF cell;
    };
    QImage src(640, 960, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::gray);
    auto t = std::make_shared<Probe>(Image(src));
    auto rec = std::make_shared<Recorder>();
    runThroughPipeline(t, rec);
    EXPECT_EQ(t->cells, QSize(80, 120));
    EXPECT_EQ(t->cell, QSizeF(8, 8));
}

TEST(TransformationPipeline, FailuresReachTheDelegateAsFailedRuns)
{
    struct Row {
        const char *what;
        QSize size;
    };
    const Row rows[] = {
        {"empty photo", QSize(0, 0)},
        {"wider than 2048", QSize(2100, 64)},
    };
    for (const Row &r : rows) {
        QImage src;
        if (!r.size.isEmpty()) {
            src = QImage(r.size, QImage::Format_ARGB32_Premultiplied);
            src.fill(Qt::white);
        }
        auto t = std::make_shared<VelmTransformation>(Image(src));
        auto rec = std::make_shared<Recorder>();
        const Image out = runThroughPipeline(t, rec);
        EXPECT_EQ(rec->calls, 1) << r.what;
        EXPECT_TRUE(out.isNull()) << r.what;
        EXPECT_FALSE(rec->error.isEmpty()) << r.what;
    }
}

TEST(TransformationPipeline, NoDelegateOrGoneDelegateIsNotCalled)
{
    QImage src(64, 64, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::white);

    // A delegate that goes away during the run.
    auto t = std::make_shared<VelmTransformation>(Image(src));
    std::weak_ptr<VelmTransformation> weakRun = t;
    auto rec = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> weakRec = rec;
    const std::shared_ptr<int> messages = rec->messages;
    t->setPhotoState(PhotoState());
    t->setDelegate(rec);
    t->startTransformation();
    t.reset();
    rec.reset();  // gone before the report
    // The run keeps itself alive until it has reported, then lets go.
    EXPECT_TRUE(test::dispatcher()->pumpUntil([&] { return weakRun.expired(); }, 60));
    EXPECT_TRUE(weakRec.expired());
    EXPECT_EQ(*messages, 0);

    // No delegate at all: the run completes.
    auto lone = std::make_shared<VelmTransformation>(Image(src));
    std::weak_ptr<VelmTransformation> weakLone = lone;
    lone->setPhotoState(PhotoState());
    lone->startTransformation();
    lone.reset();
    EXPECT_TRUE(test::dispatcher()->pumpUntil([&] { return weakLone.expired(); }, 60));
}

TEST(TransformationPipeline, StrayGlErrorIsLoggedAndTheFrameKept)
{
    // A mesh step that leaves a GL error behind (an unknown capability): the frame drawn into
    // the complete framebuffer is still read back and delivered; the error is only logged.
    struct Careless : VelmTransformation {
        using VelmTransformation::VelmTransformation;
        void doOpenGLTransformOnScene(VelmScene &) override { glEnable(0xBEEF); }
    };
    const QImage src = gradient(64, 64);
    QStringList log;
    const Log::Sink previous = Log::setSink([&](const QString &line) { log.append(line); });
    auto t = std::make_shared<Careless>(Image(src));
    auto rec = std::make_shared<Recorder>();
    const Image out = runThroughPipeline(t, rec);
    Log::setSink(previous);
    ASSERT_FALSE(out.isNull()) << rec->error.toStdString();
    EXPECT_LT(test::meanAbsDifference(out.bitmap(), src), 1.5);
    EXPECT_TRUE(log.contains(QStringLiteral("GL error 0x500 while rendering the mesh"))) << log.join('|').toStdString();
}

TEST(TransformationPipeline, InitialisersSetOptionsAndOutputSize)
{
    QImage src(30, 20, QImage::Format_ARGB32_Premultiplied);
    // Orientation is not applied to the output size.
    const VelmTransformation a(Image(src, Orientation::Right));
    EXPECT_EQ(a.getImageSize(), QSizeF(30, 20));
    EXPECT_EQ(a.option, -1);
    EXPECT_FALSE(a.useOption);
    const VelmTransformation b(Image(src), 12);
    EXPECT_EQ(b.option, 12);
    EXPECT_TRUE(b.useOption);
    const VelmTransformation c;
    EXPECT_EQ(c.option, 0);
    EXPECT_FALSE(c.useOption);
}
