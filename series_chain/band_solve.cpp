/*
 * Eliminates below each pivot row by row, then substitutes back from the last row, all inside the
 * packed band, so no dense matrix is ever formed. Row r keeps column c at offset c - r + below
 * within its row, so row r and pivot row k line up at column k and are walked together. Fill-in
 * never leaves the band, because without row swaps each update touches only columns k to k +
 * above.
 */
#include "series_chain/band_solve.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace velmora::series {

pyext::Vector<double> solve_band(pyext::Vector<double>& rows, std::int64_t size, std::int64_t below, std::int64_t above,
                                 pyext::Vector<double> rhs)
{
    const std::int64_t width = below + above + 1;
    // The cell of row r and column c.
    auto at = [&](std::int64_t r, std::int64_t c) -> double& {
        // With below 1 and above 1 (width 3), row 2 column 1 is rows[2 * 3 + (1 - 2 + 1)] =
        // rows[6], and its diagonal is rows[7].
        return rows[static_cast<std::size_t>(r * width + (c - r + below))];
    };
    for (std::int64_t k = 0; k < size; ++k) {
        const double pivot = at(k, k);
        // The finiteness test also rejects NaN and infinite pivots, so they never spread through
        // the division.
        if (!(std::isfinite(pivot) && pivot != 0.0)) {
            throw std::domain_error("the banded system has a zero pivot");
        }
        const std::int64_t last_row = std::min(size - 1, k + below), last_column = std::min(size - 1, k + above);
        for (std::int64_t r = k + 1; r <= last_row; ++r) {
            const double factor = at(r, k) / pivot;
            if (factor == 0.0) {
                continue;
            }
            // Both pointers start at column k, so c counts the same columns in both rows, and the
            // pivot row holds nothing past k + above.
            double* into = &at(r, k);
            const double* from = &at(k, k);
            for (std::int64_t c = 0; c <= last_column - k; ++c) {
                into[c] -= factor * from[c];
            }
            rhs[static_cast<std::size_t>(r)] -= factor * rhs[static_cast<std::size_t>(k)];
        }
    }
    for (std::int64_t k = size - 1; k >= 0; --k) {
        double sum = rhs[static_cast<std::size_t>(k)];
        const std::int64_t last_column = std::min(size - 1, k + above);
        for (std::int64_t c = k + 1; c <= last_column; ++c) {
            sum -= at(k, c) * rhs[static_cast<std::size_t>(c)];
        }
        // Columns above k already hold their solutions in rhs, because k runs downward.
        rhs[static_cast<std::size_t>(k)] = sum / at(k, k);
    }
    return rhs;
}

}  // namespace velmora::series
