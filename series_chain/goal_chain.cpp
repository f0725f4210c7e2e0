/*
 * Steps the joint distribution of (goals so far, bankroll) through a list of chases. GoalChain
 * keeps one row per count of goals, counted from first_goal, and each row is a run of bankroll
 * cells inside one shared buffer. Each chase first moves mass below alive_from into ended_. It
 * then advances every row through the kernels, where misses stay in their row and goals move to
 * the next one. Last, it drops cells at or above that chase's top and negligible end cells. After
 * the final chase, live mass is either absorbed or added to its count of goals, and ended_ becomes
 * the result.
 */
#include "series_chain/goal_chain.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmora::series {
namespace {

// Signals are checked on chases 0, 16, 32, … rather than on every chase.
constexpr std::int64_t chases_between_checks = 16;

// Where a kernel's chances are not zero, as lattice steps from a bankroll: [first, last] of the
// nets that miss the goal and of those that reach it (first > last where there are none).
struct Reach {
    std::int64_t miss_first, miss_last, reach_first, reach_last;
};

// For an all-zero vector of size 4 this returns {4, 3}, and for an empty one {0, -1}; both have
// first > last.
std::pair<std::int64_t, std::int64_t> nonzero(const pyext::Vector<double>& chances)
{
    std::int64_t first = 0, last = static_cast<std::int64_t>(chances.size()) - 1;
    while (first <= last && chances[static_cast<std::size_t>(first)] == 0.0) {
        ++first;
    }
    while (last >= first && chances[static_cast<std::size_t>(last)] == 0.0) {
        --last;
    }
    return {first, last};
}

// Rows of consecutive counts of goals from `first_goal`, each the bankrolls from its `low`.
struct Rows {
    std::int64_t first_goal = 0;
    pyext::Vector<std::int64_t> low;
    pyext::Vector<std::int64_t> size;
    // Index in cells of the row's lowest bankroll. absorb and trim only move it forward, leaving
    // earlier cells unused until advance builds a new buffer.
    pyext::Vector<std::size_t> offset;
    pyext::Vector<double> cells;

    std::size_t count() const noexcept { return low.size(); }
    double* row(std::size_t r) noexcept { return cells.data() + offset[r]; }
    const double* row(std::size_t r) const noexcept { return cells.data() + offset[r]; }
};

class GoalChain {
public:
    GoalChain(const GoalChainInput& input, ChaseCheck& check) : input_(input), check_(check)
    {
        for (const Kernel& kernel : input.kernels) {
            if (kernel.missed.size() != kernel.reached.size()) {
                throw std::invalid_argument("a kernel's chances of a miss and of a goal must be as long");
            }
            const auto [miss_first, miss_last] = nonzero(kernel.missed);
            const auto [reach_first, reach_last] = nonzero(kernel.reached);
            // Bounds are stored as net steps by adding lowest: with lowest -5 and the first
            // nonzero miss at index 2, miss_first is -3.
            reaches_.push_back({kernel.lowest + miss_first, kernel.lowest + miss_last, kernel.lowest + reach_first,
                                kernel.lowest + reach_last});
            const Reach& reach = reaches_.back();
            // A kernel with no nonzero chance leaves the union alone, so if every kernel is like
            // that, miss_low_ stays above miss_high_.
            if (miss_first <= miss_last) {
                miss_low_ = std::min(miss_low_, reach.miss_first);
                miss_high_ = std::max(miss_high_, reach.miss_last);
            }
            if (reach_first <= reach_last) {
                reach_low_ = std::min(reach_low_, reach.reach_first);
                reach_high_ = std::max(reach_high_, reach.reach_last);
            }
        }
        // The chain starts with all its chance at start and zero goals: one row of one cell,
        // holding 1.
        rows_.low.push_back(input.start);
        rows_.size.push_back(1);
        rows_.offset.push_back(0);
        rows_.cells.push_back(1.0);
    }

    GoalChainResult run()
    {
        const std::size_t chases = input_.tops.size();
        for (std::size_t chase = 0; chase < chases; ++chase) {
            if (chase % chases_between_checks == 0) {
                check_.between_chases();
            }
            // Absorbing before advancing keeps a series that can no longer cover the max loss from
            // playing another chase.
            absorb();
            advance(input_.tops[chase]);
        }
        if (input_.drop_alive_at_end) {
            absorb();
        } else {
            // Row r holds first_goal + r goals, and each remaining cell is added to that count.
            for (std::size_t r = 0; r < rows_.count(); ++r) {
                const double* cells = rows_.row(r);
                for (std::int64_t at = 0; at < rows_.size[r]; ++at) {
                    ended(rows_.first_goal + static_cast<std::int64_t>(r)) += cells[at];
                }
            }
        }
        // ended_ only grows up to the highest count that received mass, and any lower count
        // without mass stays 0.
        result_.goal_chances = std::move(ended_);
        return std::move(result_);
    }

private:
    double& ended(std::int64_t goals)
    {
        // Grows on demand, filling new counts with 0.
        if (static_cast<std::size_t>(goals) >= ended_.size()) {
            ended_.resize(static_cast<std::size_t>(goals) + 1, 0.0);
        }
        return ended_[static_cast<std::size_t>(goals)];
    }

    // A series whose bankroll no longer covers the max loss stops, with the goals it has.
    void absorb()
    {
        for (std::size_t r = 0; r < rows_.count(); ++r) {
            // Counts the row's cells whose bankroll is below alive_from. For example, with low 95,
            // size 10 and alive_from 100, five cells end (95 to 99).
            const std::int64_t below = std::min(rows_.size[r], input_.alive_from - rows_.low[r]);
            if (below <= 0) {
                continue;
            }
            double& into = ended(rows_.first_goal + static_cast<std::int64_t>(r));
            const double* cells = rows_.row(r);
            for (std::int64_t at = 0; at < below; ++at) {
                into += cells[at];
            }
            // Moving the offset drops the cells without moving any data.
            rows_.offset[r] += static_cast<std::size_t>(below);
            rows_.low[r] += below;
            rows_.size[r] -= below;
        }
    }

    std::int32_t kernel_at(std::int64_t index) const
    {
        const std::int64_t at = index - input_.kernel_of_low;
        const std::int32_t kernel = at >= 0 && at < static_cast<std::int64_t>(input_.kernel_of.size())
                                        ? input_.kernel_of[static_cast<std::size_t>(at)]
                                        : -1;
        // A missing index, a -1 entry or an id past the kernels all throw out_of_range, which
        // goal_counts reports as a ValueError.
        if (kernel < 0 || static_cast<std::size_t>(kernel) >= input_.kernels.size()) {
            throw std::out_of_range("a bankroll with a chance of its own has no kernel");
        }
        return kernel;
    }

    // One chase from every cell: row r's misses stay in row r, its goals move to row r + 1.
    void advance(std::int64_t top)
    {
        const std::size_t old_count = rows_.count();
        Rows next;
        next.first_goal = rows_.first_goal;
        std::size_t total = 0;
        // Goes one row past old_count, because goals from the last row land in a new row.
        for (std::size_t r = 0; r <= old_count; ++r) {
            std::int64_t low = std::numeric_limits<std::int64_t>::max(),
                         high = std::numeric_limits<std::int64_t>::min();
            // The span uses the union of all kernels' nonzero ranges, so it may be wider than the
            // mass it gets. For example, a row at 100 of size 3 with misses over [-2, 1] spans 98
            // to 103.
            if (r < old_count && rows_.size[r] > 0 && miss_low_ <= miss_high_) {
                low = rows_.low[r] + miss_low_;
                high = rows_.low[r] + rows_.size[r] - 1 + miss_high_;
            }
            if (r > 0 && rows_.size[r - 1] > 0 && reach_low_ <= reach_high_) {
                low = std::min(low, rows_.low[r - 1] + reach_low_);
                high = std::max(high, rows_.low[r - 1] + rows_.size[r - 1] - 1 + reach_high_);
            }
            const std::int64_t size = low <= high ? high - low + 1 : 0;
            next.low.push_back(size ? low : 0);
            next.size.push_back(size);
            next.offset.push_back(total);
            total += static_cast<std::size_t>(size);
        }
        next.cells.assign(total, 0.0);

        // kernel_of is not consulted here, so every bankroll uses kernel 0.
        if (input_.kernels.size() == 1) {
            // One kernel for every bankroll: each new cell is a sum over the cells it comes
            // from, which keeps its partial sums in registers where a scatter stores each one.
            const Kernel& kernel = input_.kernels.front();
            const Reach& reach = reaches_.front();
            for (std::size_t r = 0; r < old_count; ++r) {
                // Subtracting lowest lets the chances be indexed directly by net j in [first,
                // last].
                gather(next, r, kernel.missed.data() - kernel.lowest, reach.miss_first, reach.miss_last, r);
                gather(next, r + 1, kernel.reached.data() - kernel.lowest, reach.reach_first, reach.reach_last, r);
            }
            rows_ = std::move(next);
            trim(top);
            return;
        }
        for (std::size_t r = 0; r < old_count; ++r) {
            const double* cells = rows_.row(r);
            // These pointers are indexed by bankroll, so adding a bankroll makes them indexed by
            // net, which matches the kernels' pointers.
            double* missed_row = next.row(r) - next.low[r];
            double* reached_row = next.row(r + 1) - next.low[r + 1];
            for (std::int64_t at = 0; at < rows_.size[r]; ++at) {
                const double chance = cells[at];
                // Zero cells are skipped, and no work is counted for them.
                if (chance == 0.0) {
                    continue;
                }
                const std::int64_t bankroll = rows_.low[r] + at;
                const std::int32_t id = kernel_at(bankroll);
                const Kernel& kernel = input_.kernels[static_cast<std::size_t>(id)];
                const Reach& reach = reaches_[static_cast<std::size_t>(id)];
                scatter(missed_row + bankroll, kernel.missed.data() - kernel.lowest, reach.miss_first, reach.miss_last,
                        chance);
                scatter(reached_row + bankroll, kernel.reached.data() - kernel.lowest, reach.reach_first,
                        reach.reach_last, chance);
            }
        }
        rows_ = std::move(next);
        trim(top);
    }

    // Row `into` of `next` takes row `from`'s cells moved by the nets from `first` to `last`:
    // next[p] += sum over j of cells[p - j] * chances[j].
    void gather(Rows& next, std::size_t into, const double* chances, std::int64_t first, std::int64_t last,
                std::size_t from)
    {
        const std::int64_t size = rows_.size[from];
        if (first > last || size == 0) {
            return;
        }
        const double* cells = rows_.row(from) - rows_.low[from];  // indexed by bankroll
        const std::int64_t low = rows_.low[from], high = low + size - 1;
        double* out = next.row(into) - next.low[into];
        // p covers every bankroll that one of the row's cells can reach by one of the nets.
        for (std::int64_t p = low + first; p <= high + last; ++p) {
            // j is limited so that p - j stays in [low, high]. For example, with low 10, high 12,
            // first -1, last 1 and p 9, only j = -1 remains, from cell 10.
            const std::int64_t j_low = std::max(first, p - high), j_high = std::min(last, p - low);
            // The four accumulators are independent, so the sum's rounding can differ from a plain
            // left-to-right sum.
            double sums[4] = {0.0, 0.0, 0.0, 0.0};
            std::int64_t j = j_low;
            for (; j + 3 <= j_high; j += 4) {
                sums[0] += cells[p - j] * chances[j];
                sums[1] += cells[p - j - 1] * chances[j + 1];
                sums[2] += cells[p - j - 2] * chances[j + 2];
                sums[3] += cells[p - j - 3] * chances[j + 3];
            }
            for (; j <= j_high; ++j) {
                sums[0] += cells[p - j] * chances[j];
            }
            out[p] += (sums[0] + sums[1]) + (sums[2] + sums[3]);
        }
        // Summed over all p, the inner terms are exactly one per pair of cell and net, which is
        // size × width.
        result_.work += static_cast<double>(size) * static_cast<double>(last - first + 1);
    }

    // into[j] += chances[j] * chance for j from first to last, both offset by the same bankroll.
    void scatter(double* __restrict__ into, const double* __restrict__ chances, std::int64_t first, std::int64_t last,
                 double chance)
    {
        for (std::int64_t j = first; j <= last; ++j) {
            into[j] += chances[j] * chance;
        }
        result_.work += static_cast<double>(last - first + 1);
    }

    // Cells above `top` go as the bankroll chain's did, and a row's negligible end cells go too;
    // rows left empty at either end of the goals go with them.
    void trim(std::int64_t top)
    {
        for (std::size_t r = 0; r < rows_.count(); ++r) {
            double* cells = rows_.row(r);
            // Keeps only bankrolls below top, so low + at < top; the clamp keeps end at 0 or more
            // when the whole row lies at or above top.
            std::int64_t first = 0, end = std::min(rows_.size[r], top - rows_.low[r]);
            end = std::max<std::int64_t>(end, 0);
            for (std::int64_t at = end; at < rows_.size[r]; ++at) {
                result_.dropped += cells[at];
            }
            // Only the ends are trimmed, so a small interior cell stays.
            while (end > first && cells[end - 1] < input_.negligible_cell) {
                result_.dropped += cells[--end];
            }
            while (first < end && cells[first] < input_.negligible_cell) {
                result_.dropped += cells[first++];
            }
            rows_.offset[r] += static_cast<std::size_t>(first);
            rows_.low[r] += first;
            rows_.size[r] = end - first;
        }
        // Only empty rows at either end go. An empty row inside is kept so that row r still means
        // first_goal + r goals.
        std::size_t first_row = 0, end_row = rows_.count();
        while (end_row > first_row && rows_.size[end_row - 1] == 0) {
            --end_row;
        }
        while (first_row < end_row && rows_.size[first_row] == 0) {
            ++first_row;
        }
        if (first_row == 0 && end_row == rows_.count()) {
            return;
        }
        auto keep = [&](auto& values) {
            // The tail is erased first, so end_row still points at the right place before the
            // front shifts.
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(end_row), values.end());
            values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(first_row));
        };
        keep(rows_.low);
        keep(rows_.size);
        keep(rows_.offset);
        // cells is left as it is, since the kept offsets still point into it.
        rows_.first_goal += static_cast<std::int64_t>(first_row);
    }

    const GoalChainInput& input_;
    ChaseCheck& check_;
    pyext::Vector<Reach> reaches_;
    // Union over kernels of the nonzero net ranges; it is left at max/min when no kernel has any.
    std::int64_t miss_low_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t miss_high_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t reach_low_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t reach_high_ = std::numeric_limits<std::int64_t>::min();
    Rows rows_;
    pyext::Vector<double> ended_;
    GoalChainResult result_;
};

}  // namespace

// Builds one chain per call; input and check are held by reference for the call's length.
GoalChainResult step_goal_chain(const GoalChainInput& input, ChaseCheck& check)
{
    return GoalChain(input, check).run();
}

}  // namespace velmora::series
