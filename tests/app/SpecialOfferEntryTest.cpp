// The special offer opens with the newest library entry, read on the library's worker: the offer's
// effects get that entry's photo and markers from the read, and the interface thread decodes
// nothing of it again.
#include "../screens/ScreensTestSupport.h"
#include "ChoicesManager.h"
#include "LibraryManager.h"
#include "NavigationController.h"
#include "PromotionServices.h"
#include "VelmSpecialAdViewController.h"

#include <QFile>

using namespace velm;
using namespace velm::test;

namespace {

class SpecialOfferEntryTest : public ScreensTest {};

TEST_F(SpecialOfferEntryTest, TheOffersEffectsGetTheEntryReadOnTheWorker)
{
    installPromotion();
    LibraryManager &library = LibraryManager::sharedManager();
    const QString name = library.saveState(markedEntryState(), DeviceProfile::current(), true).name;
    ASSERT_FALSE(name.isEmpty());
    ChoicesManager::sharedManager().state() = PhotoState{};

    auto nav = std::make_unique<ui::NavigationController>(new ui::ViewController);
    QString error;
    ASSERT_TRUE(showSpecialOffer(nav.get(), {}, &error)) << error.toStdString();
    ASSERT_TRUE(dispatcher()->pumpUntil([&] { return ChoicesManager::sharedManager().photoName() == name; }, 20));

    // The files change after the read: a photo no decoder takes and metadata that is no
    // dictionary. What the offer's effects get is still the entry as it was read.
    for (const QString &path : {documents + QStringLiteral("/original/") + name + QStringLiteral(".png"),
                                library.getMetadataPathForName(name)}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write("not what was saved");
    }
    const auto photos = VelmSpecialAdViewController::photoLibraryInUse();
    ASSERT_NE(photos, nullptr);
    const QImage photo = photos->originalPhotoForName(name).upright();
    ASSERT_EQ(photo.size(), QSize(64, 96));
    EXPECT_EQ(photo.pixel(32, 48), QColor(Qt::red).rgb());
    const QVariantMap front = photos->metadataForName(name);
    EXPECT_EQ(front.value(QStringLiteral("eyeLPosX")).toDouble(), 20.0);
    EXPECT_EQ(front.value(QStringLiteral("chinPosY")).toDouble(), 80.0);
    EXPECT_EQ(ChoicesManager::sharedManager().eyeLPos(), QPointF(20, 30));

    // Another name is read from the library as it stands.
    EXPECT_TRUE(photos->originalPhotoForName(QStringLiteral("1234")).isNull());
}

} // namespace
