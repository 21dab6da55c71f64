#pragma once
// A plain LZW GIF writer for decoder tests: real variable-size codes over a growing dictionary,
// so a decoder's code-size growth, its table, the code that names the entry being made
// ("KwKwK") and a full table of 4096 codes are all reached, with what the writer does at a full
// table and where it puts clear codes chosen by the test.
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QSize>
#include <vector>

namespace velm::test {

struct LzwGifFrame {
    std::vector<uchar> indices;  // width x height palette indices, row by row from the top
    bool interlaced = false;     // stored in the four passes of an interlaced GIF
};

struct LzwGifOptions {
    // What the writer does once the table holds 4096 codes: write a clear code at once, go on
    // with the full table for fullCodes more codes and then clear, or never clear again.
    enum class Full { Clear, ClearLater, KeepGoing };
    Full full = Full::Clear;
    int fullCodes = 0;
    // A clear code after every clearEvery codes of pixels, whatever the table holds (0: none).
    int clearEvery = 0;
};

// What the codes of a file reached.
struct LzwGifStats {
    int largestCodeSize = 0;
    int fullTables = 0;       // times the table reached 4096 codes
    int clears = 0;           // clear codes after a frame's first
    int kwkwk = 0;            // codes naming the entry the decoder makes from them
    int codesAtAFullTable = 0;
};

// A GIF of frames of `size` each (frames after the first follow with their own image
// descriptors) over a global palette of 2^bits colours (bits 1 to 8; missing colours black).
QByteArray writeLzwGif(QSize size, int bits, const QList<QRgb> &palette, const QList<LzwGifFrame> &frames,
                       const LzwGifOptions &options, LzwGifStats *stats);

} // namespace velm::test
