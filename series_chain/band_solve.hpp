// A banded linear system solved by Gaussian elimination without pivoting, for the matrices of a
// series' stationary tail, I - T^T and I - theta T with T sub-stochastic: diagonally dominant (or
// nearly so), where a pivot search only costs time.
#pragma once

#include "pyext/raw_allocator.hpp"

#include <cstdint>

namespace velmora::series {

// Row r of the matrix holds columns r - below to r + above, from rows[r * (below + above + 1)].
// Overwrites `rows` with the elimination and returns the solution; throws std::domain_error on a
// pivot that is zero or not finite.
pyext::Vector<double> solve_band(pyext::Vector<double>& rows, std::int64_t size, std::int64_t below, std::int64_t above,
                                 pyext::Vector<double> rhs);

}  // namespace velmora::series
