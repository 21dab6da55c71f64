#pragma once
// The walk through a GIF up to its first image, shared by the header check, the check that
// the frame is whole and the decoder: the logical screen, the global colour table, the
// extensions before the image (their sub-blocks skipped, a graphic control extension's clear
// index kept) and the image descriptor with its local colour table.
//
// Thread safety: pure functions; any thread.
#include "ByteReader.h"

namespace velm {

struct GifFirstImage {
    // Image: the descriptor was reached. NoImage: the walk met neither an extension nor an
    // image (the trailer, other bytes, the end of the file between blocks). Cut: the file
    // ends inside the screen descriptor or an extension.
    enum class Found { Image, NoImage, Cut };
    Found found = Found::Cut;
    qint64 screenWidth = -1, screenHeight = -1;
    qint64 globalTable = -1;  // offset of the global colour table; -1: none
    int globalEntries = 0;
    qint64 transparent = -1;  // the clear index a graphic control extension before the image names
    // The image descriptor's fields (Found::Image), each -1 where the file ends before it.
    qint64 left = -1, top = -1, width = -1, height = -1, flags = -1;
    qint64 localTable = -1;  // offset of the local colour table; -1: none
    int localEntries = 0;
    qint64 data = -1;        // the LZW minimum code size, then the data sub-blocks (flags read)
};

// The offset just past the terminator of the sub-blocks that start at at; -1 when the file
// ends first.
qint64 skipGifSubBlocks(const ByteReader &b, qint64 at);

GifFirstImage findGifFirstImage(const ByteReader &b);

} // namespace velm
