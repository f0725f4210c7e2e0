#include "cent_balances/band_solve.hpp"

#include "cent_balances/restrict.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace velmora::exact {
namespace {

constexpr std::int32_t widest_below = 4;                    // the band's width above the diagonal, at most
constexpr std::int64_t work_between_checkpoints = 1 << 16;  // columns eliminated

// The lowest and the highest lattice index of a node, of a graph with nodes.
std::pair<std::int32_t, std::int32_t> index_range(const CycleGraph& graph)
{
    std::int32_t low = graph.node(0).index, high = low;
    for (std::int32_t node = 1; node < graph.nodes(); ++node) {
        low = std::min(low, graph.node(node).index);
        high = std::max(high, graph.node(node).index);
    }
    return {low, high};
}

// The lattice indices from the lowest node's to the highest's, and the node at each (-1 where none).
struct Span {
    std::int32_t low = 0;
    pyext::Vector<std::int32_t> node_at;

    explicit Span(const CycleGraph& graph)
    {
        const auto [lowest, high] = index_range(graph);
        low = lowest;
        node_at.assign(static_cast<std::size_t>(high - low) + 1, -1);
        for (std::int32_t node = 0; node < graph.nodes(); ++node) {
            node_at[static_cast<std::size_t>(graph.node(node).index - low)] = node;
        }
    }
    std::int32_t size() const noexcept { return static_cast<std::int32_t>(node_at.size()); }
};

// The live columns of the band during the elimination, the pivot's and the `below` after it, in
// a ring of a power of two. Each holds its rows from `below` above its diagonal to `above` below
// it, side by side, so that a pivot's update of a column is one straight pass down it.
template <int below>
class Columns {
public:
    explicit Columns(std::int32_t above)
        : height_(static_cast<std::size_t>(above) + below + 1),
          cells_(std::bit_ceil(static_cast<std::size_t>(below) + 1) * height_, 0.0)
    {}
    std::size_t height() const noexcept { return height_; }
    // The column's cells; its diagonal is at `below`.
    double* operator[](std::int32_t column) noexcept
    {
        return cells_.data() + (static_cast<std::size_t>(column) & mask) * height_;
    }

private:
    static constexpr std::size_t mask = std::bit_ceil(static_cast<std::size_t>(below) + 1) - 1;
    std::size_t height_;
    pyext::Vector<double> cells_;
};

// into[k] -= times[k] * by, for k from 1 to last: two columns of the ring, or a column and the
// right-hand side, which never overlap.
inline void subtract_scaled(double* VELMORA_RESTRICT into, const double* VELMORA_RESTRICT times, double by,
                            std::int32_t last)
{
    for (std::int32_t k = 1; k <= last; ++k) {
        into[k] -= times[k] * by;
    }
}

class BandSolver {
public:
    BandSolver(const Chase& chase, const CycleGraph& graph, Checkpoints& checkpoints)
        : graph_(graph), checkpoints_(checkpoints), span_(graph), below_(graph.lands_below), above_(graph.lands_above),
          rhs_(static_cast<std::size_t>(span_.size()), 0.0)
    {
        rhs_[static_cast<std::size_t>(chase.lattice.start - span_.low)] = 1.0;
    }

    pyext::Vector<double> run()
    {
        static_assert(widest_below == 4, "one elimination per width");
        switch (below_) {
        case 0:
            forward();
            break;
        case 1:
            eliminate<1>();
            break;
        case 2:
            eliminate<2>();
            break;
        case 3:
            eliminate<3>();
            break;
        default:
            eliminate<4>();
            break;
        }
        // In the memory of the pivot rows, where there are any: it is worked in already.
        pyext::Vector<double> visits = std::move(upper_rows_);
        visits.resize(static_cast<std::size_t>(graph_.nodes()));
        for (std::int32_t node = 0; node < graph_.nodes(); ++node) {
            visits[static_cast<std::size_t>(node)] =
                rhs_[static_cast<std::size_t>(graph_.node(node).index - span_.low)];
        }
        checkpoints_.solved(graph_.nodes(), graph_.nodes());
        return visits;
    }

private:
    // Every win lands at or above its cycle's start: each balance's visits are known once every
    // lower balance has handed on its own, as in a single sweep upwards.
    void forward()
    {
        const double* chance = graph_.column_chance.data();
        for (std::int32_t at = 0; at < span_.size(); ++at) {
            const std::int32_t node = span_.node_at[static_cast<std::size_t>(at)];
            if (node < 0) {
                continue;
            }
            const double visits = rhs_[static_cast<std::size_t>(at)] /= graph_.node(node).keeps;
            const std::int32_t* wins = graph_.wins(node, buffer_);
            for (int column = 0; column < graph_.columns; ++column) {
                if (wins[column] >= 0) {
                    rhs_[static_cast<std::size_t>(wins[column] - span_.low)] += chance[column] * visits;
                }
            }
            checkpoint(at);
        }
    }

    // Gaussian elimination down the band, the right-hand side carried along; each pivot row's
    // `below` entries after the pivot are kept for the substitution back, divided by the pivot,
    // as is the right-hand side. The band's width above the diagonal is a constant, so that the
    // loops over it unroll.
    template <int below>
    void eliminate()
    {
        Columns<below> columns(above_);
        lay_out_patterns(columns.height(), below);
        upper_rows_.assign(static_cast<std::size_t>(span_.size()) * below, 0.0);
        const std::int32_t last = span_.size() - 1;
        std::int32_t scattered = -1;  // columns up to it are in the ring
        for (std::int32_t at = 0; at <= last; ++at) {
            // The pivot row's entries come from the columns up to `below` past it.
            for (const std::int32_t through = std::min(at + below, last); scattered < through;) {
                ++scattered;
                scatter(columns[scattered], columns.height(), below, scattered);
            }
            double* own = columns[at] + below;  // own[k]: row at + k
            const double pivot = own[0];
            double* kept = upper_rows_.data() + static_cast<std::size_t>(at) * below;  // the pivot row past the pivot
            for (int offset = 1; offset <= below && at + offset <= last; ++offset) {
                kept[offset - 1] = columns[at + offset][below - offset] / pivot;
            }
            const std::int32_t rows = std::min(above_, last - at);
            // Row at + k less own[k] / pivot times the pivot row: the division is taken into the
            // pivot row's entries, a few, rather than into the rows' own, many.
            for (int offset = 1; offset <= below && at + offset <= last; ++offset) {
                // Rows at + k of the column at + offset.
                subtract_scaled(columns[at + offset] + below - offset, own, kept[offset - 1], rows);
            }
            double& given = rhs_[static_cast<std::size_t>(at)];
            given /= pivot;
            subtract_scaled(rhs_.data() + at, own, given, rows);
            checkpoint(at);
        }
        substitute_back();
    }

    // Column `at` of (I - P^T), into `cells` of the ring (its diagonal at `below`): the chance its
    // node keeps on the diagonal, less the chance of each win that lands elsewhere; 1 on the
    // diagonal where no node is, whose visits are 0.
    void scatter(double* cells, std::size_t height, int below, std::int32_t at)
    {
        double* diagonal = cells + below;
        const std::int32_t node = span_.node_at[static_cast<std::size_t>(at)];
        if (node >= 0 && graph_.pattern_of(node) >= 0) {
            const double* laid_out =
                pattern_columns_.data() + static_cast<std::size_t>(graph_.pattern_of(node)) * height;
            std::copy(laid_out, laid_out + height, cells);
            *diagonal = graph_.node(node).keeps;
            return;
        }
        std::fill(cells, cells + height, 0.0);
        if (node < 0) {
            *diagonal = 1.0;
            return;
        }
        *diagonal = graph_.node(node).keeps;
        const std::int32_t* wins = graph_.wins(node, buffer_);
        const double* chance = graph_.column_chance.data();
        const std::int32_t from = span_.low + at;
        for (int column = 0; column < graph_.columns; ++column) {
            if (wins[column] >= 0) {
                diagonal[wins[column] - from] -= chance[column];
            }
        }
    }

    // The column of each pattern of landings, less its diagonal, laid out as in the ring: the
    // many balances that follow one are scattered by a copy.
    void lay_out_patterns(std::size_t height, int below)
    {
        pattern_columns_.assign(static_cast<std::size_t>(graph_.patterns()) * height, 0.0);
        const double* chance = graph_.column_chance.data();
        for (std::int32_t id = 0; id < graph_.patterns(); ++id) {
            double* diagonal = pattern_columns_.data() + static_cast<std::size_t>(id) * height + below;
            const std::int32_t* moves = graph_.pattern(id);
            for (std::size_t step = 0; step < steps; ++step) {
                if (moves[step] != 0) {  // a win back on the balance is in the share it keeps
                    diagonal[moves[step]] -= chance[step];
                }
            }
        }
    }

    // x[at] = y[at] - the kept row times the x after it, from the top down; the kept row and y are
    // those of the eliminated system divided by the pivot.
    void substitute_back()
    {
        const auto width = static_cast<std::size_t>(below_);
        for (std::int32_t at = span_.size(); at-- > 0;) {
            const double* kept = upper_rows_.data() + static_cast<std::size_t>(at) * width;
            double sum = rhs_[static_cast<std::size_t>(at)];
            for (std::int32_t offset = 1; offset <= below_ && at + offset < span_.size(); ++offset) {
                sum -= kept[offset - 1] * rhs_[static_cast<std::size_t>(at + offset)];
            }
            rhs_[static_cast<std::size_t>(at)] = sum;
        }
    }

    void checkpoint(std::int32_t at)
    {
        if ((at + 1) % work_between_checkpoints == 0) {
            checkpoints_.solved(at + 1, span_.size());
        }
    }

    const CycleGraph& graph_;
    Checkpoints& checkpoints_;
    Span span_;
    std::int32_t below_;
    std::int32_t above_;
    pyext::Vector<double> rhs_;         // the right-hand side as eliminated, then the visits, by index
    pyext::Vector<double> upper_rows_;  // per index: the `below` entries after its pivot, divided by it
    LandingBuffer buffer_;
    pyext::Vector<double> pattern_columns_;
};

}  // namespace

bool suits_a_band(const CycleGraph& graph)
{
    if (graph.nodes() == 0 || graph.lands_below > widest_below) {
        return false;
    }
    const auto [low, high] = index_range(graph);
    // Each index of the span costs a column of the band, reached or not; each multiply-add of the
    // band, about what handing on one win costs, against the few play-outs of every win that the
    // groups' sweeps take.
    const std::int64_t span = std::int64_t{high} - low + 1;
    const std::int64_t band = std::int64_t{graph.lands_above + graph.lands_below} * graph.lands_below;
    return span <= 2 * std::int64_t{graph.nodes()} && band <= 4 * std::int64_t{graph.columns};
}

pyext::Vector<double> solve_band(const Chase& chase, const CycleGraph& graph, Checkpoints& checkpoints)
{
    return BandSolver(chase, graph, checkpoints).run();
}

}  // namespace velmora::exact
