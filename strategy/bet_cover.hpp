// The numbers a bet covers: for a pocket and a bet size (the count of numbers covered),
// the numbers of the bet of that size on the layout that holds the pocket. The live run
// settles every spin with it, and hands each call a fresh function object for it.
#pragma once

#include "pyext/signature.hpp"
#include "strategy/squares.hpp"

namespace velmora {

// where_is_it(number, domain): a new list for the sizes 18, 12, 6, 4, 3 and 2, `number`
// itself for 1, None for any other size and for a size 4 number outside the squares.
pyext::Owned where_is_it(pyext::Borrowed number, pyext::Borrowed domain);

// The square a lucky number takes, found by comparing it (with Python's ==) with each
// square's members in table order; null when it takes none.
const Square* square_taking(pyext::Borrowed number);

// The nested `Velmora_Strategy.<locals>.where_is_it`, made anew for every run.
extern const pyext::Signature where_is_it_signature;

}  // namespace velmora
