// The visits solved as one band, where no win lands more than a few balances below its cycle's
// start and the balances reached are dense on the lattice (a base unit of a few tenths of a cent,
// say 0.015, whose balances nearly all reach one another).
//
// Over the lattice indices in ascending order, (I - P^T) has a win's landing below the diagonal
// when it lands higher, above it when it lands lower: a band `above` wide below the diagonal and
// `below` wide above it. Its columns are diagonally dominant (a cycle's wins add up to no more
// than the chance it keeps), so Gaussian elimination needs no pivot, and fill stays inside the
// band. The elimination goes column by column through a ring of the band's live columns, keeping
// only each pivot row's `below` entries for the substitution back: about (above + below) *
// below multiply-adds per balance, where finding the groups and sweeping them would play out
// each balance's wins several times over. With `below` = 0 it is one pass upwards.
#pragma once

#include "cent_balances/chase_lattice.hpp"
#include "cent_balances/checkpoints.hpp"
#include "cent_balances/cycle_graph.hpp"
#include "pyext/raw_allocator.hpp"

namespace velmora::exact {

// Whether the search's graph is better solved as one band than group by group: what the band
// costs against what finding the groups and sweeping them would.
bool suits_a_band(const CycleGraph& graph);

// The visits of each node of a searched graph, whose wins land on lattice indices.
pyext::Vector<double> solve_band(const Chase& chase, const CycleGraph& graph, Checkpoints& checkpoints);

}  // namespace velmora::exact
