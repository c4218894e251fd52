#pragma once
// The sanitizer build (address and undefined behaviour together) runs the same
// tests several times slower: limits on how long something may take stretch there.

#ifdef QUILLET_SANITIZE
inline constexpr int SanitizerSlowdown = 5;
#else
inline constexpr int SanitizerSlowdown = 1;
#endif
