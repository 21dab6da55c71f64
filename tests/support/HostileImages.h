#pragma once
// Hostile image files made on the spot, small enough to keep out of tests/data.
#include <QByteArray>

namespace velm::test {

// A valid grey progressive JPEG of side x side pixels (side a multiple of 1024) holding one DC
// scan and then `scans` AC refinement scans, each a few bytes (one run of empty blocks), so
// that a decoder passes over every block once per scan: 30,000 scans of a 1024-pixel square
// take a decoder about a minute, from a file of 360 KB.
QByteArray jpegScanBomb(int side, int scans);

} // namespace velm::test
