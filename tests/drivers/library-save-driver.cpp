// Saves photos into a library in a loop, as the result screen does, and prints each save and
// update once it has returned ("saved NAME K", "updated NAME U"), so that a test that kills
// this process at a random moment knows what was acknowledged.
//
//   library-save-driver DOCUMENTS CACHES FIRST
//   library-save-driver DOCUMENTS CACHES --delete NAME
//
// The second form is another instance of the app deleting entry NAME from the same library
// (as its delete button does), then printing "deleted NAME".
//
// Entry K (counting from FIRST) has a working photo of colourOf(K, 0), markers at (K, K), and
// after update U a result of colourOf(K, U) with filterId U.
#include "DeviceProfile.h"
#include "LibraryManager.h"
#include "LibraryTestColours.h"

#include <QCoreApplication>
#include <cstdio>

using namespace velm;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4 && !(argc == 5 && QByteArray(argv[3]) == "--delete"))
        return 2;
    LibraryManager &library = LibraryManager::sharedManager();
    library.setRoots(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (QByteArray(argv[3]) == "--delete") {
        const QString name = QString::fromLocal8Bit(argv[4] ? argv[4] : "");
        library.deleteAllForName(name);
        std::printf("deleted %s\n", qPrintable(name));
        return 0;
    }
    const DeviceProfile device = DeviceProfile::phone();
    for (int k = std::atoi(argv[3]);; ++k) {
        PhotoState state;
        state.originalImage = Image(test::solid(test::colourOf(k, 0)));
        state.oldImage = Image(test::solid(test::colourOf(k, 0)).mirrored());
        state.eyeLPos = QPointF(k, k);
        const LibraryManager::SaveResult saved = library.saveState(state, device, true);
        std::printf("saved %s %d\n", qPrintable(saved.name), k);
        std::fflush(stdout);
        state.photoName = saved.name;
        for (int u = 1; u <= 2; ++u) {
            state.oldImage = Image(test::solid(test::colourOf(k, u)));
            state.filterId = u;
            library.updateState(state, device, true);
            std::printf("updated %s %d\n", qPrintable(saved.name), u);
            std::fflush(stdout);
        }
    }
}
