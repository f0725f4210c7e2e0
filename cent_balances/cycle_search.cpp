#include "cent_balances/cycle_search.hpp"

#include "cent_balances/cent_moves.hpp"
#include "cent_balances/cycle_templates.hpp"
#include "pyext/error.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace velmora::exact {
namespace {

constexpr std::int64_t balances_between_checkpoints = 4096;

// Where one cycle's paths end unwon: the steps each played and the balance after its last stake.
struct Ends {
    std::array<int, 2> taken{};
    std::array<std::int32_t, 2> index{};
};

class Search {
public:
    Search(const Chase& chase, Checkpoints& checkpoints)
        : chase_(chase), size_(static_cast<std::uint32_t>(chase.lattice.size)), moves_(chase),
          checkpoints_(checkpoints), seen_(chase.lattice.size), templates_(chase.lattice)
    {
        const bool half = chase.half_back.has_value();
        graph_.columns = half ? most_columns : steps;
        graph_.forks = half ? 2 : 1;
        const Ladder& ladder = chase.ladder;
        graph_.column_chance.resize(static_cast<std::size_t>(graph_.columns));
        if (!half) {
            std::copy(ladder.win_at.begin(), ladder.win_at.end(), graph_.column_chance.begin());
        } else {
            const double zero = chase.half_back->zero_share, other = 1.0 - zero;
            graph_.column_chance[0] = ladder.win_at[0];
            for (int step = 1; step < steps; ++step) {
                graph_.column_chance[static_cast<std::size_t>(step)] = other * ladder.win_at[step];
                graph_.column_chance[static_cast<std::size_t>(steps - 1 + step)] = zero * ladder.win_at[step];
            }
        }
    }

    Searched run()
    {
        reach();
        return {std::move(graph_), std::move(seen_)};
    }

private:
    // Plays out the cycle of every balance reachable from the start, once each, keeping each as
    // a node in the order played; its wins land on lattice indices.
    void reach()
    {
        const Lattice& lattice = chase_.lattice;
        pyext::Vector<std::int32_t> behind;  // marked below the scan, not yet played
        std::int32_t scan = lattice.start;
        seen_.set(scan);
        graph_.reached = 1;
        for (;; ++scan) {
            while (!behind.empty()) {
                const std::int32_t at = behind.back();
                behind.pop_back();
                play(at, scan, behind);
            }
            if (scan > lattice.horizon) {
                break;
            }
            if (seen_.test(scan)) {
                play(scan, scan, behind);
            }
        }
        checkpoints_.searched(graph_.nodes(), graph_.reached);
    }

    // The node of the balance `at`, which plays: its cycle's landings, and then what each one is.
    void play(std::int32_t at, std::int32_t scan, pyext::Vector<std::int32_t>& behind)
    {
        CycleTemplate* kept = chase_.half_back ? nullptr : templates_.matching(at, moves_.reader());
        const Lattice& lattice = chase_.lattice;
        std::int32_t node = 0;
        if (kept == nullptr) {
            node = graph_.add();
            sort_out(node, at, play_cycle(at, graph_.wins(node)), scan, behind);
        } else if (lattice.first <= at + kept->lowest_landing && at + kept->highest_landing <= lattice.horizon) {
            if (kept->pattern < 0) {
                kept->pattern = graph_.add_pattern(kept->landing.data());
            }
            node = graph_.add_shifted(kept->pattern);
            play_kept(node, at, *kept, scan, behind);
        } else {
            node = graph_.add();
            std::int32_t* wins = graph_.wins(node);
            for (std::size_t step = 0; step < steps; ++step) {
                wins[step] = at + kept->landing[step];
            }
            Ends ends;
            ends.taken[0] = steps;
            ends.index[0] = at + kept->read[steps];
            sort_out(node, at, ends, scan, behind);
        }
        if ((node + 1) % balances_between_checkpoints == 0) {
            checkpoints_.searched(node + 1, graph_.reached);
        }
    }

    // The node `node` of the balance `at`, whose cycle landed its wins as its wins say: marks
    // each landing reached, and tells apart the landings that end the chase, lie above the
    // horizon or come back to `at`.
    void sort_out(std::int32_t node, std::int32_t at, const Ends& ends, std::int32_t scan,
                  pyext::Vector<std::int32_t>& behind)
    {
        std::int32_t* wins = graph_.wins(node);
        // Held in locals: the stores through `wins` and the marks cannot be taken to change them.
        const Lattice lattice = chase_.lattice;
        const double* chance = graph_.column_chance.data();
        const int columns = graph_.columns;
        std::uint64_t* seen = seen_.words();
        double drift = 0.0, returning = 0.0;
        std::int64_t reached = 0;
        std::int32_t lands_below = 0, lands_above = 0;
        bool ending = false;
        for (int column = 0; column < columns; ++column) {
            const std::int32_t landed = wins[column];
            if (landed == not_played) {
                continue;
            }
            const bool plays = lattice.plays(landed);
            if (Bitset::set(seen, landed)) {
                ++reached;
                if (plays && landed < scan) {
                    behind.push_back(landed);
                }
            }
            if (!plays) {
                wins[column] = ending_at(landed);
                ending = true;
            } else if (!lattice.explored(landed)) {
                wins[column] = not_played;  // above the horizon
            } else if (landed == at) {
                returning += chance[column];  // kept as the node's own share, not as a landing
                wins[column] = not_played;
            } else {
                drift += landed > at ? chance[column] : -chance[column];
                lands_below = std::max(lands_below, at - landed);
                lands_above = std::max(lands_above, landed - at);
            }
        }
        graph_.reached += reached;
        graph_.lands_below = std::max(graph_.lands_below, lands_below);
        graph_.lands_above = std::max(graph_.lands_above, lands_above);
        graph_.node(node) = {1.0 - returning,
                             at,
                             static_cast<float>(drift),
                             ends.index,
                             {static_cast<std::uint8_t>(ends.taken[0]), static_cast<std::uint8_t>(ends.taken[1])},
                             ending,
                             graph_.node(node).landings};
    }

    // The node `node` of the balance `at`, which makes the moves of the kept cycle, every win of
    // which lands on a balance that plays, below the horizon.
    void play_kept(std::int32_t node, std::int32_t at, const CycleTemplate& kept, std::int32_t scan,
                   pyext::Vector<std::int32_t>& behind)
    {
        std::int64_t reached = 0;
        if (kept.landing_marks != 0) {
            reached = mark_landings(at + kept.lowest_landing, kept.landing_marks, scan, behind);
        } else {
            std::uint64_t* seen = seen_.words();
            for (std::size_t step = 0; step < steps; ++step) {
                const std::int32_t landed = at + kept.landing[step];
                if (Bitset::set(seen, landed)) {
                    ++reached;
                    if (landed < scan) {
                        behind.push_back(landed);
                    }
                }
            }
        }
        graph_.reached += reached;
        graph_.lands_below = std::max(graph_.lands_below, -kept.lowest_landing);
        graph_.lands_above = std::max(graph_.lands_above, kept.highest_landing);
        graph_.node(node) = {1.0 - kept.returning,
                             at,
                             static_cast<float>(kept.drift),
                             {at + kept.read[steps], 0},
                             {static_cast<std::uint8_t>(steps), 0},
                             false,
                             graph_.node(node).landings};
    }

    // Marks the balances `lowest` + b for each bit b set in `marks`, every one of which plays:
    // how many were not marked before; those below the scan wait in `behind`.
    std::int64_t mark_landings(std::int32_t lowest, std::uint64_t marks, std::int32_t scan,
                               pyext::Vector<std::int32_t>& behind)
    {
        std::uint64_t* seen = seen_.words();
        const auto word = static_cast<std::size_t>(lowest) >> 6;
        const int shift = lowest & 63;
        const std::array<std::uint64_t, 2> part = {marks << shift, shift == 0 ? 0 : marks >> (64 - shift)};
        std::int64_t reached = 0;
        for (std::size_t half = 0; half < 2 && part[half] != 0; ++half) {
            std::uint64_t fresh = part[half] & ~seen[word + half];
            seen[word + half] |= part[half];
            reached += bits_set(fresh);
            const std::int32_t first = static_cast<std::int32_t>((word + half) << 6);
            for (; fresh != 0 && first < scan; fresh &= fresh - 1) {
                const std::int32_t landed = first + lowest_bit(fresh);
                if (landed < scan) {
                    behind.push_back(landed);
                }
            }
        }
        return reached;
    }

    // Plays the steps from `first_step` on, of a path whose balance before them is `before`:
    // `alive` whether the first of them is played, `staked` the balance after its stake. Keeps
    // the lattice index each step played lands on, in order, in `landings`, and the balance after
    // its stake in `staked_at`; gives the steps played and the balance after the last stake.
    std::pair<int, std::int32_t> walk(std::int32_t* landings, std::int32_t* staked_at, int first_step,
                                      std::int32_t before, bool alive, std::int32_t staked)
    {
        if (!alive) {
            return {0, before};
        }
        // Held in locals: the stores through `landings` cannot be taken to change them.
        const CentMoves::Reader bits = moves_.reader();
        const CentMoves::Shift stake = moves_.shifts().stake;
        const CentMoves::Shift* land = moves_.shifts().land.data();
        const std::int32_t first = chase_.lattice.first, last = chase_.lattice.last;
        const std::uint32_t size = size_;
        std::int32_t balance = staked;
        int taken = 0;
        for (int step = first_step; step < steps; ++step) {
            const std::uint8_t rounding = bits(balance);
            const std::int32_t landed = balance + land[step](rounding);
            if (static_cast<std::uint32_t>(landed) >= size) {
                left_the_range();
            }
            staked_at[taken] = balance;
            landings[taken++] = landed;
            if (step + 1 == steps ||
                static_cast<std::uint32_t>(balance - first) > static_cast<std::uint32_t>(last - first)) {
                break;
            }
            balance += stake(rounding);
        }
        return {taken, balance};
    }

    [[noreturn]] static void left_the_range()
    {
        pyext::raise(PyExc_ValueError, "a win of a balance that plays left the range of balances");
    }

    // The cycle from the balance `at`, which plays: the lattice index each win lands on, by
    // column, into `wins` (left as it is for a step not played).
    Ends play_cycle(std::int32_t at, std::int32_t* wins)
    {
        Ends ends;
        if (!chase_.half_back) {
            std::array<std::int32_t, steps + 1> read;  // the start, then the balance after each stake
            read[0] = at;
            std::tie(ends.taken[0], ends.index[0]) = walk(wins, read.data() + 1, 0, at, true, moves_.stake(at));
            if (ends.taken[0] == steps && CycleTemplates::worth_keeping(graph_.nodes())) {
                templates_.keep(at, read.data(), wins, moves_.reader(), chase_.ladder.win_at.data());
            }
            return ends;
        }
        const std::int32_t staked = moves_.stake(at);
        // Step 0, then the path after any other miss and the path after a zero.
        const std::int32_t first_landing = moves_.land(0, staked);
        if (static_cast<std::uint32_t>(first_landing) >= size_) {
            left_the_range();
        }
        wins[0] = first_landing;
        const Lattice& lattice = chase_.lattice;
        const bool plays = lattice.plays(staked);
        std::array<std::int32_t, steps> staked_at;  // not kept: a cycle with a fork is not repeated
        std::tie(ends.taken[0], ends.index[0]) =
            walk(wins + 1, staked_at.data(), 1, staked, plays, plays ? moves_.stake(staked) : staked);
        // The balance after a zero is not whole hundredths: its loss-limit test and the stake that
        // follows are worked out from the very float the strategy holds.
        const Amounts& amounts = chase_.amounts;
        const double held = lattice.balance(staked) + chase_.half_back->amount;
        const bool zero_plays = held - amounts.bet >= amounts.floor && held < amounts.target;
        const std::int32_t zero_staked =
            zero_plays ? moves_.index_of(CentMoves::round_cents(held - amounts.base_unit)) : staked;
        std::tie(ends.taken[1], ends.index[1]) =
            walk(wins + steps, staked_at.data(), 1, staked, zero_plays, zero_staked);
        if (ends.taken[1] == 0) {
            // A path that the loss limit stops at once ends on the unrounded balance, in whole cents.
            ends.index[1] = moves_.index_of(static_cast<std::int64_t>(std::nearbyint(held * 100.0)));
        }
        return ends;
    }

    const Chase& chase_;
    std::uint32_t size_;  // of the lattice
    CentMoves moves_;
    Checkpoints& checkpoints_;
    Bitset seen_;
    CycleTemplates templates_;
    CycleGraph graph_;
};

}  // namespace

Searched search_cycles(const Chase& chase, Checkpoints& checkpoints) { return Search(chase, checkpoints).run(); }

}  // namespace velmora::exact
