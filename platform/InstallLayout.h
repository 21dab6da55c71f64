#pragma once
// Where an installed program finds its files: the prefix is the folder above the one that holds
// the running executable (P/bin/quandel -> P), so an install can be moved as a whole. A program
// run from the build tree has no such files and uses the build's own paths instead.
#include <QString>

namespace velm {

class InstallLayout {
public:
    // PREFIX/relative when that file or folder exists beside the running executable, else an
    // empty string ("share/quandel", "lib/quandel/libvelm_faces.so").
    static QString installed(const QString &relative);
    // The first of `installed(relative)` and `buildPath` that exists; `buildPath` when neither
    // does, so that the error names the path the build expected.
    static QString resolve(const QString &relative, const QString &buildPath);
};

} // namespace velm
