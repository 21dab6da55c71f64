#pragma once
// The benchmarks' input: the test portrait scaled to fill a 640 x 960 working photo, with its
// markers moved along, and whole transformation runs through the pipeline's thread.
#include "PhotoState.h"

namespace velm::bench {

PhotoState astronautWorkingPhoto();
// Milliseconds of one whole QuandelTransformation run (option < 0: the main result), from
// start to the delegate's report on the main thread.
double timeWholeRun(const PhotoState &state, int option = -1);

} // namespace velm::bench
