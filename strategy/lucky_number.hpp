// The player's lucky number is checked before the run touches the table: a value the
// ladder cannot chase would otherwise fail only after stakes are on the table (0 breaks
// the square lookup) or put chips on spots that do not exist (above 36).
#pragma once

#include "pyext/ref.hpp"

namespace velmora {

// TypeError unless `number` is an int (a bool is not a lucky number); ValueError unless
// it is from 1 to 36.
void require_lucky_number(pyext::Borrowed number);

}  // namespace velmora
