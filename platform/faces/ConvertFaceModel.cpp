// velm-face-model PACKAGED_PREDICTOR OUTPUT: converts dlib's packaged 68-point shape predictor
// and its built-in face detector into the fast-loading model file (FaceModel.h). The build
// runs it once; the result is checked by opening it as the app will.
#include "FaceModel.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velm-face-model PACKAGED_PREDICTOR OUTPUT\n");
        return 2;
    }
    std::string error;
    if (!velm::FaceModel::convert(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "velm-face-model: %s\n", error.c_str());
        return 1;
    }
    if (!velm::FaceModel::open(argv[2], &error)) {
        std::fprintf(stderr, "velm-face-model: %s\n", error.c_str());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
