// Saves photos into a library in a loop, as the result screen does, and prints each save and
// update once it has returned ("saved NAME K", "updated NAME U"), so that a test that kills
// this process at a random moment knows what was acknowledged.
//
//   library-save-driver DOCUMENTS CACHES FIRST [--count N] [--clock SECONDS]
//   library-save-driver DOCUMENTS CACHES --delete NAME
//
// --count stops after N saves (each with its updates) and prints "done"; --clock stops the
// clock at SECONDS since 2001, so that every save asks for the same name (two drivers run side
// by side then save in the same millisecond, again and again).
//
// The second form is another instance of the app deleting entry NAME from the same library
// (as its delete button does), then printing "deleted NAME".
//
// Entry K (counting from FIRST) has a working photo of colourOf(K, 0), markers at (K, K), and
// after update U a result of colourOf(K, U) with filterId U.
#include "Clock.h"
#include "DeviceProfile.h"
#include "LibraryManager.h"
#include "LibraryTestColours.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

using namespace velm;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || (QByteArray(argv[3]) == "--delete" && argc != 5))
        return 2;
    int count = -1;
    for (int i = 4; i < argc && QByteArray(argv[3]) != "--delete"; i += 2) {
        if (i + 1 >= argc)
            return 2;
        if (QByteArray(argv[i]) == "--count")
            count = std::atoi(argv[i + 1]);
        else if (QByteArray(argv[i]) == "--clock")
            Clock::setCurrent(std::make_shared<FakeClock>(std::atof(argv[i + 1])));
        else
            return 2;
    }
    LibraryManager &library = LibraryManager::sharedManager();
    library.setRoots(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (QByteArray(argv[3]) == "--delete") {
        const QString name = QString::fromLocal8Bit(argv[4] ? argv[4] : "");
        library.deleteAllForName(name);
        std::printf("deleted %s\n", qPrintable(name));
        return 0;
    }
    const DeviceProfile device = DeviceProfile::phone();
    const int first = std::atoi(argv[3]);
    for (int k = first; count < 0 || k < first + count; ++k) {
        PhotoState state;
        state.originalImage = Image(test::solid(test::colourOf(k, 0)));
        state.oldImage = Image(test::solid(test::colourOf(k, 0)).mirrored());
        state.eyeLPos = QPointF(k, k);
        const LibraryManager::SaveResult saved = library.saveState(state, device, true);
        if (saved.name.isEmpty()) {
            std::fprintf(stderr, "save %d failed: %s\n", k, std::strerror(saved.error));
            return 1;
        }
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
    std::printf("done\n");
    return 0;
}
