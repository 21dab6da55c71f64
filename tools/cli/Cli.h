#pragma once
// The command-line front of the engine. Runs without a display.
//
//   quandel-cli caricature PHOTO -o OUT.png [--markers FILE.json] [--device phone|tablet] [--filter N]
//       Without a marker file the photo takes the app's road: face detection, the working photo
//       cut around the face nearest the centre (or centred when no face is found, which is
//       said on err), the markers placed as the markers screen first places them, then the
//       caricature. A marker file gives markers in pixels of the photo itself, which is then
//       the working photo.
//       --filter 8 ages the caricature, --filter 12 gives it a moustache.
//   quandel-cli hair PHOTO -o OUT.png [--markers FILE.json] [--device phone|phone-long|tablet]
//       Takes the same road to the working photo, then draws what the hair extraction of the
//       ageing filter found there (rays, samples and their decisions, skin samples, the hair
//       mask, the contrast rectangle): a diagnostic for tuning it.
//   quandel-cli effect transplant|makeup PHOTO -o OUT.png [--markers FILE.json] [--device ...]
//       The same road to the working photo and its markers, then the face transplant into the
//       bundle's sample portrait, or the make-up with the bundle's hairdo.
//   quandel-cli detect PHOTO
//       Prints the faces found as JSON: "width" and "height" of the upright photo and "faces",
//       each with "bounds" [x, y, w, h] and the points "leftEye", "rightEye" and "mouth" [x, y]
//       (null when not found), in photo pixels from the top-left corner.
//
// Returns the process exit code; errors are one line on err.
#include <QStringList>
#include <QTextStream>

namespace velm {

class Cli {
public:
    static int run(const QStringList &args, QTextStream &out, QTextStream &err);
};

} // namespace velm
