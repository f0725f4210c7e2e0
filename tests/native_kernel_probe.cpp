// Test harness only: the native engine's instruction-set choice, its generator kernels and
// its memos of rounded balance moves, compiled on their own so that the tests can hold them
// against the scalar reference and against Python. The module namespace offers no way in,
// and must not.
#include "strategy/native/instruction_set.hpp"
#include "strategy/native/mersenne_twister.hpp"
#include "strategy/native/rounded_move_classes.hpp"
#include "strategy/native/rounded_move_graph.hpp"
#include "strategy/native/spin_kernels.hpp"

#include <vector>

#if defined(_WIN32)
#define VELMORA_PROBE extern "C" __declspec(dllexport)
#else
#define VELMORA_PROBE extern "C"
#endif

using namespace velmora::native;

// Bit 0: AVX2, bit 1: AVX-512, as this machine and build support them.
VELMORA_PROBE int velmora_supported_sets()
{
    const SupportedSets supported = supported_sets();
    return (supported.avx2 ? 1 : 0) | (supported.avx512 ? 2 : 0);
}

VELMORA_PROBE int velmora_choose_set(const char* requested, int supported)
{
    SupportedSets sets;
    sets.avx2 = (supported & 1) != 0;
    sets.avx512 = (supported & 2) != 0;
    return static_cast<int>(choose_instruction_set(requested, sets));
}

VELMORA_PROBE void velmora_twist(int set, unsigned* words)
{
    spin_kernels(static_cast<InstructionSet>(set)).twist(reinterpret_cast<std::uint32_t*>(words));
}

// The kept spins of words[first..624), into `spins` (room for 624 + the kernels' slack).
VELMORA_PROBE int velmora_keep_spins(int set, const unsigned* words, int first, unsigned char* spins)
{
    return spin_kernels(static_cast<InstructionSet>(set))
        .keep_spins(reinterpret_cast<const std::uint32_t*>(words), first, spins);
}

namespace {

// Stake -unit, credits multiple * unit, all rounded at each use.
Transition rounded_stake(double unit)
{
    Transition stake;
    stake.exact_shift = false;
    stake.addend = -unit;
    return stake;
}

std::vector<Transition> rounded_credits(double unit, const double* multiples, int multiple_count)
{
    std::vector<Transition> credits;
    for (int i = 0; i < multiple_count; ++i) {
        Transition credit;
        credit.exact_shift = false;
        credit.addend = multiples[i] * unit;
        credits.push_back(credit);
    }
    return credits;
}

}  // namespace

// One walk by `slots` through the graph, as the chase loop walks it, for chases from `start`
// between `loss_floor` and `goal_line`. `reached[i]` is the balance after move i, or
// `loss_floor - 1` and `goal_line` for a move that ends the chase below or at the goal; the
// walk then starts again from `start`. `made` gets the count of balance nodes.
VELMORA_PROBE void velmora_walk_moves(double unit, const double* multiples, int multiple_count, long long loss_floor,
                                      long long goal_line, long long start, long long node_limit, const unsigned* slots,
                                      long long* reached, long long count, long long* made)
{
    RoundedMoveGraph graph(rounded_stake(unit), rounded_credits(unit, multiples, multiple_count), loss_floor, goal_line,
                           start, static_cast<std::size_t>(node_limit));
    std::uint32_t node = RoundedMoveGraph::start();
    for (long long i = 0; i < count; ++i) {
        std::uint32_t next = RoundedMoveGraph::read(graph.entries() + slots[i], node);
        if (next == RoundedMoveGraph::unknown) {
            next = graph.first_use(node, slots[i]);
        }
        if (next == RoundedMoveGraph::short_of_goal || next == RoundedMoveGraph::reached_goal) {
            reached[i] = next == RoundedMoveGraph::reached_goal ? goal_line : loss_floor - 1;
            node = RoundedMoveGraph::start();
        } else {
            reached[i] = graph.balance(next);
            node = next;
        }
    }
    *made = static_cast<long long>(graph.balance_nodes());
}

// The same walk through the classes, as their chase loop walks them. `kept` gets the count of
// moves read from a class's row rather than rounded, and `classes` the count of classes.
VELMORA_PROBE void velmora_walk_classes(double unit, const double* multiples, int multiple_count, long long loss_floor,
                                        long long goal_line, long long start, const unsigned* slots, long long* reached,
                                        long long count, long long* kept, long long* classes)
{
    RoundedMoveClasses moves(rounded_stake(unit), rounded_credits(unit, multiples, multiple_count), loss_floor,
                             goal_line);
    RoundedMoveClasses::Stretch stretch;
    std::int64_t balance = start;
    std::uint32_t node = moves.enter(balance, stretch);
    *kept = 0;
    for (long long i = 0; i < count; ++i) {
        const unsigned slot = slots[i];
        const std::uint32_t next = RoundedMoveClasses::next(moves.rows() + slot, node);
        if (next != RoundedMoveClasses::unknown) {
            balance += RoundedMoveClasses::shift(moves.rows() + slot, node);
            node = next;
            ++*kept;
        } else {
            const RoundedMoveClasses::Moved moved = moves.first_use(node, slot, balance, stretch);
            balance = moved.balance;
            node = moved.node;
        }
        reached[i] = balance;
        if (static_cast<std::uint64_t>(balance - stretch.low) >= stretch.span) {
            if (balance < loss_floor || balance >= goal_line) {
                reached[i] = balance >= goal_line ? goal_line : loss_floor - 1;
                balance = start;
            }
            node = moves.enter(balance, stretch);
        }
    }
    *classes = static_cast<long long>(moves.class_count());
}
