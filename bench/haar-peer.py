#!/usr/bin/python3
"""The peer that quandel-bench detect-cli compares `quandel-cli detect` with: OpenCV's Haar
frontal-face cascade (Debian's python3-opencv and opencv-data) on a copy of the photo whose
longer side is 640 pixels. Prints the faces found as JSON rectangles in photo pixels."""
import json
import sys

import cv2

CASCADE = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"


def main():
    if len(sys.argv) != 2:
        print("usage: haar-peer.py PHOTO", file=sys.stderr)
        return 2
    photo = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR)
    if photo is None:
        print("cannot read " + sys.argv[1], file=sys.stderr)
        return 1
    height, width = photo.shape[:2]
    scale = 640.0 / max(width, height)
    copy = cv2.resize(photo, (round(width * scale), round(height * scale)), interpolation=cv2.INTER_AREA)
    grey = cv2.cvtColor(copy, cv2.COLOR_BGR2GRAY)
    cascade = cv2.CascadeClassifier(CASCADE)
    if cascade.empty():
        print("cannot load " + CASCADE, file=sys.stderr)
        return 1
    faces = cascade.detectMultiScale(grey, scaleFactor=1.1, minNeighbors=5)
    print(json.dumps({"faces": [[round(v / scale) for v in f] for f in faces]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
