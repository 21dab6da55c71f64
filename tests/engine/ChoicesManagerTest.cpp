/*
 * Tests of the shared ChoicesManager: that every sharedManager call returns one object, that reset
 * clears the photo's fields but keeps interface ones, and that a snapshot keeps its values. All
 * tests use the same instance, so state set in one test carries into the next unless reset.
 */
#include "ChoicesManager.h"

#include <gtest/gtest.h>

using namespace velm;

TEST(ChoicesManager, OneSharedInstance)
{
    ChoicesManager &a = ChoicesManager::sharedManager();
    // The 9 is written through one reference and read back through a fresh sharedManager call,
    // showing both reach the same object.
    a.setFilterId(9);
    EXPECT_EQ(&a, &ChoicesManager::sharedManager());
    EXPECT_EQ(ChoicesManager::sharedManager().filterId(), 9);
    a.reset();
}

TEST(ChoicesManager, ResetClearsThePhotoButKeepsInterfaceState)
{
    ChoicesManager &c = ChoicesManager::sharedManager();
    // A filled 4 x 4 bitmap makes the images non-null, so their isNull checks below show that
    // reset cleared them.
    QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    c.setOriginalImage(Image(img));
    c.setOldImage(Image(img));
    c.setFilterId(12);
    c.setEyeLPos({1, 2});
    c.setNosePos({3, 4});
    c.setEarRPos({5, 6});
    c.setNoFaceDetected(true);
    c.setPhotoName(QStringLiteral("123"));
    c.setEffectVersion(QStringLiteral("mustache1"));
    c.setEffectVersion2(QStringLiteral("auto"));
    c.setIsImageBank(true);
    c.setStep(3);
    c.setFaceRect({10, 20, 30, 40});
    c.setHaveMetadata(true);
    c.setGalleryOffset({0, 77});
    c.setShakeMessageShown(true);
    c.setRollHasNewPhoto(true);

    c.reset();

    EXPECT_TRUE(c.originalImage().isNull());
    EXPECT_TRUE(c.oldImage().isNull());
    EXPECT_EQ(c.filterId(), 0);
    EXPECT_EQ(c.eyeLPos(), QPointF());
    EXPECT_EQ(c.nosePos(), QPointF());
    EXPECT_EQ(c.earRPos(), QPointF());
    EXPECT_FALSE(c.noFaceDetected());
    EXPECT_TRUE(c.photoName().isNull());
    EXPECT_TRUE(c.effectVersion().isNull());
    EXPECT_TRUE(c.effectVersion2().isNull());
    EXPECT_FALSE(c.isImageBank());
    EXPECT_EQ(c.step(), 0);
    // These survive a new photo.
    EXPECT_EQ(c.faceRect(), QRectF(10, 20, 30, 40));
    EXPECT_TRUE(c.haveMetadata());
    EXPECT_EQ(c.galleryOffset(), QPointF(0, 77));
    EXPECT_TRUE(c.shakeMessageShown());
    EXPECT_TRUE(c.rollHasNewPhoto());
}

TEST(ChoicesManager, SnapshotIsIndependentOfLaterWrites)
{
    ChoicesManager &c = ChoicesManager::sharedManager();
    c.reset();
    c.setMouthPos({5, 5});
    // The 5,5 is written before the copy is taken and 9,9 after, so the copy keeping 5,5 shows
    // later writes don't reach it.
    const PhotoState copy = c.snapshot();
    c.setMouthPos({9, 9});
    EXPECT_EQ(copy.mouthPos, QPointF(5, 5));
    c.reset();
}
