#pragma once
// The application bundle: the folder of resources (images drawn at build time, property
// lists, string table). Its root comes from VELM_BUNDLE_DIR in the environment, else
// share/quandel of the prefix the executable is installed in, else the build's own bundle folder.
//
// Thread safety: path lookups may run on any thread once the root is set.
#include <QString>

namespace velm {

class Bundle {
public:
    static void setRoot(const QString &dir);
    static QString root();
    // Full path of a resource by its file name ("QL_front.png"), or an empty string when the
    // bundle has no such file. Names with a folder part or ".." are refused (empty string).
    static QString path(const QString &name);
};

} // namespace velm
