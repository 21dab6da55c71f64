#pragma once
// dlib as the face code uses it; the build puts this before anything else in every face source.
//
// Debian's dlib is configured with its BLAS and LAPACK bindings on. The face code needs
// neither: the detector computes one small SVD per filter when it loads, and the landmarks do
// no large matrix products. Without them the face module does not bring in BLAS, LAPACK and
// the Fortran run time, whose thousands of symbols took longer to map and bind at the first
// detection than the model takes to load.
#include <dlib/assert.h>  // includes dlib/config.h, which has no include guard of its own, once
#undef DLIB_USE_BLAS
#undef DLIB_USE_LAPACK
// The only other header that includes dlib/config.h makes a program that links the compiled
// dlib library check its build settings against it; the face code does not link that library.
#define DLIB_TEST_FOR_ODR_VIOLATIONS_H_
