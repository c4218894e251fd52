#pragma once
// How much slower and bigger the build with AddressSanitizer and UBSan runs:
// the bounds of time and memory that tests assert are scaled by it, so that
// they hold in that build as they do in a release build.

#ifdef QUILLET_SANITIZE
inline constexpr int Slowdown = 5;
#else
inline constexpr int Slowdown = 1;
#endif
