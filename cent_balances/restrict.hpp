// VELMORA_RESTRICT: a pointer through which alone its array is reached while it is in use, as
// each compiler spells it (C++ has no `restrict` of its own), so that a loop storing through one
// and loading through another may keep its loads in registers. A compiler that knows neither
// spelling gets plain pointers: the same results, a little slower.
#pragma once

#if defined(_MSC_VER)
#define VELMORA_RESTRICT __restrict
#elif defined(__GNUC__) || defined(__clang__)
#define VELMORA_RESTRICT __restrict__
#else
#define VELMORA_RESTRICT
#endif
