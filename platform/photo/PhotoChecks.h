#pragma once
// Checks of a photo's data that run before Qt's decoders see it, each reporting the library's
// own reason in one line.
//
// Thread safety: pure functions over the bytes given; any thread.
#include <QByteArray>
#include <QString>

namespace velm::PhotoChecks {

// Whether an arithmetic-coded JPEG is whole: libjpeg reads it scan by scan at 1/8 scale, and a
// scan whose data runs out with more than a tenth of its rows to come, a bad arithmetic code,
// or a decoder that leaves more than a few dozen bytes of a scan unread means a damaged file.
bool arithmeticJpegIsWhole(const QByteArray &data, QString *error);

} // namespace velm::PhotoChecks
