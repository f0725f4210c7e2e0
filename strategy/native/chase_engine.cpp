// The spin loop of the native estimate. It stands for the simulator's loop after set-up:
//
//     while balance - bet_amount >= initial_balance - max_loss and balance < initial_balance + goal:
//         balance = round(balance - base_unit, 2)
//         number = random.choice(range(37))
//         if 1 <= number <= <highest number the rung of `step` covers>:
//             balance = round(balance + k * base_unit, 2); step = 0
//         else:
//             step += 1
//         if step == 36:
//             break
//     <"yes" when balance >= initial_balance + goal>
//
// The first test is known to pass at the start, so it is tested after each spin. Once the
// loop has ended the balance has failed one of the tests (neither side is NaN) or the step
// is 36, so the answer is "yes" exactly when the goal test fails.
//
// A chase is one long chain of dependent steps, so what bounds its speed is the work from one
// spin's step to the next one's. Rungs narrow as the step grows, so a number that wins on
// some rung wins on every rung before it: each number has a last step at which it wins,
// looked up by the number alone, off that chain. The settlement is then one comparison and
// conditional moves (spin_settlement.hpp).

#include "strategy/native/chase_engine.hpp"

#include "strategy/native/rounded_move_classes.hpp"
#include "strategy/native/rounded_move_graph.hpp"
#include "strategy/native/spin_kernels.hpp"
#include "strategy/native/spin_settlement.hpp"
#include "strategy/native/wheel_spins.hpp"

#include <limits>
#include <vector>

namespace velmora::native {
namespace {

// By number drawn: the last step at which it wins (-1 for none). Larger than any number the
// wheel gives, so that a stray index stays inside.
using LastWinningSteps = std::array<std::int64_t, 64>;

constexpr LastWinningSteps last_winning = [] {
    LastWinningSteps last{};
    for (std::size_t number = 0; number < last.size(); ++number) {
        last[number] = last_winning_step(static_cast<int>(number));
    }
    return last;
}();

// Counts the spins read from a wheel, run by run.
class SpinReader {
public:
    explicit SpinReader(WheelSpins& wheel) noexcept : wheel_(wheel), run_(wheel.unread()), run_start_(run_.next) {}
    ~SpinReader() { wheel_.mark_used(run_.next); }
    SpinReader(const SpinReader&) = delete;
    SpinReader& operator=(const SpinReader&) = delete;

    std::uint32_t next() noexcept
    {
        if (run_.next == run_.end) {
            read_before_ += static_cast<std::uint64_t>(run_.end - run_start_);
            wheel_.mark_used(run_.next);
            run_ = wheel_.refill();
            run_start_ = run_.next;
        }
        return *run_.next++;
    }

    std::uint64_t spins() const noexcept { return read_before_ + static_cast<std::uint64_t>(run_.next - run_start_); }

private:
    WheelSpins& wheel_;
    WheelSpins::Run run_;
    const std::uint8_t* run_start_;
    std::uint64_t read_before_ = 0;
};

// Each loop is compiled on its own, so that its values stay in registers.
#if defined(_MSC_VER)
#define VELMORA_LOOP __declspec(noinline)
#define VELMORA_INLINE __forceinline
#else
#define VELMORA_LOOP [[gnu::noinline]]
#define VELMORA_INLINE [[gnu::always_inline]] inline
#endif

// Keeps `pointer` as it is in a register of its own. A read at a column and a node is then one
// load whose address adds the two, instead of an addition of the slot and the node that the
// compiler would otherwise put on the chain from one node to the next.
template <class T>
VELMORA_INLINE void off_the_chain(T*& pointer)
{
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(pointer));
#else
    (void)pointer;
#endif
}

constexpr auto every_chase = [] { return true; };

// Plays chases one after another until `chases` are done, the spins read pass the budget or
// `go_on()` says no before a chase (the chase under way is always finished). `play_one(spins)`
// plays one chase from the reader and says whether it reached the goal. Inlined into each
// loop, whose values then stay in registers from spin to spin.
template <class PlayOne, class GoOn = decltype(every_chase)>
VELMORA_INLINE ChaseTally play_each(MersenneTwister& generator, long chases, std::uint64_t spin_budget,
                                    PlayOne play_one, GoOn go_on = every_chase)
{
    WheelSpins wheel(generator, chosen_spin_kernels());
    ChaseTally tally;
    SpinReader spins(wheel);
    while (tally.chases < chases && spins.spins() <= spin_budget && go_on()) {
        tally.reached_goal += play_one(spins) ? 1 : 0;
        ++tally.chases;
    }
    tally.spins = spins.spins();
    return tally;
}

// A stake, a spin and its settlement, for plans whose every balance change is an exact
// shift: integer additions and the generator, nothing else. The balance is held relative
// to the loss floor, so that one unsigned comparison is both loop tests. A miss on the last
// rung also ends the chase: its move takes the balance far out of that range as well, and
// is taken back once the chase is over.
VELMORA_LOOP ChaseTally play_exact_shifts(const ChasePlan& plan, MersenneTwister& generator, long chases,
                                          std::uint64_t spin_budget)
{
    constexpr std::int64_t last_miss_offset = -(std::int64_t{1} << 62);
    const std::int64_t stake = plan.stake.shift;
    std::array<std::int64_t, chase_length> win_move{};
    std::array<std::int64_t, chase_length> miss_move{};
    for (std::size_t step = 0; step < chase_length; ++step) {
        win_move[step] = stake + plan.credit[step].shift;
        miss_move[step] = stake;
    }
    miss_move[chase_length - 1] += last_miss_offset;
    const std::int64_t start = plan.start - plan.loss_floor;
    const auto span = static_cast<std::uint64_t>(plan.goal_line - plan.loss_floor);

    return play_each(generator, chases, spin_budget, [&](SpinReader& spins) {
        std::int64_t balance = start;
        std::int64_t step = 0;
        do {
            const auto index = static_cast<std::size_t>(step);
            const Settlement settled = settle(last_winning[spins.next()], step, win_move[index], miss_move[index]);
            balance += settled.move;
            step = settled.next_step;
        } while (static_cast<std::uint64_t>(balance) < span);
        if (step == chase_length) {
            balance -= last_miss_offset;
        }
        return balance >= static_cast<std::int64_t>(span);
    });
}

// By step: the memo's slot of a win (slot 1 + i is the i-th distinct credit; the steps of
// one rung share theirs).
using WinSlots = std::array<std::uint32_t, chase_length>;

// Each rung group credits one amount: with the stake, a row of either memo holds every slot.
static_assert(rung_groups.size() + 1 <= RoundedMoveGraph::row_width);
static_assert(rung_groups.size() + 1 <= RoundedMoveClasses::row_width);

// The balances the graph takes on before the chases go on with the classes: their rows, 32
// bytes each, then fill a first-level cache of 32 KiB. Past that a node is ever more often a
// miss in it, on the chain from one spin to the next, and every new balance costs a rounding
// per slot, while the classes' loop, about a tenth slower per spin where both stay in that
// cache, keeps at most 50 rows a band.
constexpr std::size_t graph_balances_before_classes = 1024;

// The plan's distinct credits, in the order of their slots, and by step the slot of a win.
std::vector<Transition> distinct_credits(const ChasePlan& plan, WinSlots& win_slot)
{
    std::vector<Transition> credits;
    for (std::size_t step = 0; step < chase_length; ++step) {
        const Transition& credit = plan.credit[step];
        std::size_t slot = 0;
        while (slot < credits.size() &&
               !(credits[slot].exact_shift == credit.exact_shift && credits[slot].shift == credit.shift &&
                 credits[slot].addend == credit.addend)) {
            ++slot;
        }
        if (slot == credits.size()) {
            credits.push_back(credit);
        }
        win_slot[step] = static_cast<std::uint32_t>(slot + 1);
    }
    return credits;
}

// The plan's memos of rounded moves, each made at its first use.
RoundedMoveGraph& move_graph(const ChasePlan& plan, std::vector<Transition> credits)
{
    if (!plan.rounded_moves) {
        plan.rounded_moves = std::make_unique<RoundedMoveGraph>(plan.stake, std::move(credits), plan.loss_floor,
                                                                plan.goal_line, plan.start);
    }
    return *plan.rounded_moves;
}

RoundedMoveClasses& move_classes(const ChasePlan& plan, std::vector<Transition> credits)
{
    if (!plan.rounded_classes) {
        plan.rounded_classes =
            std::make_unique<RoundedMoveClasses>(plan.stake, std::move(credits), plan.loss_floor, plan.goal_line);
    }
    return *plan.rounded_classes;
}

// The same with some balance changes rounded: a chase walks the memo's graph, node by node.
// From one spin's node to the next there is one read; the slot it reads comes from the step,
// whose chain is shorter and runs ahead. Both end nodes and the moves not yet worked out lie
// below the first node of a balance, so one test catches all three. Stops before a chase once
// the graph holds more balances than `balance_limit`.
VELMORA_LOOP ChaseTally play_rounded_graph(const WinSlots& win_slot, RoundedMoveGraph& moves,
                                           MersenneTwister& generator, long chases, std::uint64_t spin_budget,
                                           std::size_t balance_limit)
{
    const std::uint32_t* entries = moves.entries();
    constexpr std::uint32_t start = RoundedMoveGraph::start();
    // A copy in this frame: read beside the stack pointer, it needs no register of its own.
    const WinSlots slot_of_win = win_slot;

    const auto play_one = [&](SpinReader& spins) {
        std::uint32_t node = start;
        std::int64_t step = 0;
        for (;;) {
            const Settlement settled =
                settle(last_winning[spins.next()], step, slot_of_win[static_cast<std::size_t>(step)], 0);
            const auto slot = static_cast<unsigned>(settled.move);
            const std::uint32_t* column = entries + slot;
            off_the_chain(column);
            std::uint32_t next = RoundedMoveGraph::read(column, node);
            if (next < RoundedMoveGraph::first_balance) [[unlikely]] {
                if (next == RoundedMoveGraph::unknown) {
                    next = moves.first_use(node, slot);
                    entries = moves.entries();
                }
                if (next < RoundedMoveGraph::first_balance) {
                    return next == RoundedMoveGraph::reached_goal;
                }
            }
            node = next;
            step = settled.next_step;
            // 36 misses in a row end the chase between the limits, short of the goal.
            if (step == chase_length) {
                return false;
            }
        }
    };
    return play_each(generator, chases, spin_budget, play_one, [&] { return moves.balance_nodes() <= balance_limit; });
}

// The same through the classes of balances: a chase carries its balance and the balance's
// class. From one spin's class to the next there is one read, and the balance moves by the
// shift read beside it. A move its band does not share leaves the entry empty and is rounded
// at each use, as is every move of a balance without a class (class 0, an empty row). Whenever
// the balance leaves its band, its class is looked up again, or the chase is over.
VELMORA_LOOP ChaseTally play_rounded_classes(const ChasePlan& plan, const WinSlots& win_slot, RoundedMoveClasses& moves,
                                             MersenneTwister& generator, long chases, std::uint64_t spin_budget)
{
    const std::int64_t loss_floor = plan.loss_floor;
    const std::int64_t goal_line = plan.goal_line;
    const auto range = static_cast<std::uint64_t>(goal_line - loss_floor);
    RoundedMoveClasses::Stretch start_stretch;
    const std::uint32_t start_class = moves.enter(plan.start, start_stretch);
    const std::uint32_t* rows = moves.rows();
    const WinSlots slot_of_win = win_slot;

    return play_each(generator, chases, spin_budget, [&](SpinReader& spins) {
        RoundedMoveClasses::Stretch stretch = start_stretch;
        // The balance is held from the first of its stretch, so that one unsigned comparison
        // tells whether it is still inside.
        std::int64_t low = stretch.low;
        std::int64_t balance = plan.start - low;
        std::uint32_t node = start_class;
        std::int64_t step = 0;
        for (;;) {
            const Settlement settled =
                settle(last_winning[spins.next()], step, slot_of_win[static_cast<std::size_t>(step)], 0);
            const auto slot = static_cast<unsigned>(settled.move);
            const std::uint32_t* column = rows + slot;
            off_the_chain(column);
            const std::uint32_t next = RoundedMoveClasses::next(column, node);
            if (next != RoundedMoveClasses::unknown) [[likely]] {
                balance += RoundedMoveClasses::shift(column, node);
                node = next;
            } else {
                const RoundedMoveClasses::Moved moved = moves.first_use(node, slot, balance + low, stretch);
                balance = moved.balance - low;
                node = moved.node;
                rows = moves.rows();
            }
            step = settled.next_step;
            if (static_cast<std::uint64_t>(balance) >= stretch.span) [[unlikely]] {
                balance += low;
                if (static_cast<std::uint64_t>(balance - loss_floor) >= range) {
                    return balance >= goal_line;
                }
                node = moves.enter(balance, stretch);
                rows = moves.rows();
                low = stretch.low;
                balance -= low;
            }
            // 36 misses in a row end the chase between the limits, short of the goal.
            if (step == chase_length) {
                return false;
            }
        }
    });
}

}  // namespace

ChaseTally play_chases(const ChasePlan& plan, MersenneTwister& generator, long chases, std::uint64_t spin_budget)
{
    if (plan.all_exact_shifts) {
        return play_exact_shifts(plan, generator, chases, spin_budget);
    }
    WinSlots win_slot{};
    const std::vector<Transition> credits = distinct_credits(plan, win_slot);
    RoundedMoveClasses& classes = move_classes(plan, credits);
    RoundedMoveClasses::Stretch start;
    // Chases from a band that does not share every move would round some at each use, near a
    // power of two: they keep to the graph.
    const bool shares_all = classes.enter(plan.start, start) != 0 && start.shared == (2u << credits.size()) - 1;
    const std::size_t balance_limit =
        shares_all ? graph_balances_before_classes : std::numeric_limits<std::size_t>::max();
    ChaseTally tally =
        play_rounded_graph(win_slot, move_graph(plan, credits), generator, chases, spin_budget, balance_limit);
    if (tally.chases < chases && tally.spins <= spin_budget) {
        const ChaseTally more =
            play_rounded_classes(plan, win_slot, classes, generator, chases - tally.chases, spin_budget - tally.spins);
        tally.chases += more.chases;
        tally.reached_goal += more.reached_goal;
        tally.spins += more.spins;
    }
    return tally;
}

}  // namespace velmora::native
