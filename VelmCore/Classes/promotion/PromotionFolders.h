#pragma once
// Where the promotion components keep their files:
//  - the library folder, $XDG_DATA_HOME/quandel/Library, holding one folder per component
//    ("MoreApps", "AdBanner", "SpecialAd") with the last good copy of each downloaded document
//    (not the cache folder, which cleaners empty);
//  - downloaded images, $XDG_CACHE_HOME/quandel/images (the ImageCache root).
// Tests inject both roots with setRoots.
//
// Thread safety: main thread.
#include <QString>

namespace velm {

class PromotionFolders {
public:
    // Sets the library root and the image cache root (empty: keep the default).
    static void setRoots(const QString &library, const QString &images);
    static QString libraryRoot();
    // libraryRoot()/name, created with its parents when missing. name is one of the fixed
    // folder names above, never a server string.
    static QString folder(const QString &name);
    // folder(folderName)/fileName.
    static QString filePath(const QString &folderName, const QString &fileName);
};

} // namespace velm
