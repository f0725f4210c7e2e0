#include "exact_native/cycle_groups.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace velmora::exact {
namespace {

constexpr std::int32_t unvisited = -1;
constexpr std::int32_t closed_mark = INT32_MAX;

}  // namespace

// Tarjan's strongly connected components over the nodes, without recursion. A group closes
// after every group its wins lead to: taken the other way round, they are in solving order.
// A node of a closed group is marked `closed_mark`, which no low link is ever lowered to, so
// that the nodes on the stack need no mark of their own.
void group_nodes(CycleGraph& graph)
{
    const std::int32_t nodes = graph.nodes();
    Vector<std::int32_t> visited(static_cast<std::size_t>(nodes), unvisited);  // in depth-first order
    Vector<std::int32_t> low(static_cast<std::size_t>(nodes), 0);
    Vector<std::int32_t> stack;
    struct Frame {
        std::int32_t node;
        std::int32_t column;
    };
    Vector<Frame> frames;
    Vector<std::int32_t> closed;  // nodes, group by group as the groups close
    Vector<std::int32_t> closed_end;
    std::int32_t count = 0;
    const auto enter = [&](std::int32_t node) {
        visited[static_cast<std::size_t>(node)] = low[static_cast<std::size_t>(node)] = count++;
        stack.push_back(node);
        frames.push_back({node, 0});
    };
    enter(graph.start);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        const std::int32_t node = frame.node;
        const std::int32_t* wins = graph.wins(node);
        std::int32_t lowest = low[static_cast<std::size_t>(node)];
        std::int32_t next = unvisited;
        while (frame.column < graph.columns) {
            const std::int32_t target = wins[frame.column++];
            if (target < 0) {
                continue;
            }
            const std::int32_t order = visited[static_cast<std::size_t>(target)];
            if (order == unvisited) {
                next = target;
                break;
            }
            lowest = std::min(lowest, order);
        }
        low[static_cast<std::size_t>(node)] = lowest;
        if (next != unvisited) {
            enter(next);
            continue;
        }
        frames.pop_back();
        if (!frames.empty()) {
            auto& parent = low[static_cast<std::size_t>(frames.back().node)];
            parent = std::min(parent, lowest);
        }
        if (lowest == visited[static_cast<std::size_t>(node)]) {
            const auto begin = closed.size();
            std::int32_t member;
            do {
                member = stack.back();
                stack.pop_back();
                visited[static_cast<std::size_t>(member)] = closed_mark;
                closed.push_back(member);
            } while (member != node);
            closed_end.push_back(static_cast<std::int32_t>(closed.size()));
            graph.together = std::max(graph.together, static_cast<std::int32_t>(closed.size() - begin));
        }
    }
    Vector<std::int32_t>().swap(visited);
    Vector<std::int32_t>().swap(low);

    graph.order.reserve(closed.size());
    Vector<std::uint64_t> by_balance;  // a group's members as (lattice index, node), to sort as plain numbers
    for (auto group = closed_end.size(); group-- > 0;) {
        const auto first = closed.begin() + (group == 0 ? 0 : closed_end[group - 1]);
        const auto last = closed.begin() + closed_end[group];
        if (last - first == 1) {
            graph.order.push_back(*first);
            graph.group_end.push_back(static_cast<std::int32_t>(graph.order.size()));
            continue;
        }
        // Sweeps go upwards through a group's balances, or downwards when its wins drift down.
        double drift = 0.0;
        by_balance.clear();
        for (auto member = first; member != last; ++member) {
            const Node& node = graph.node(*member);
            drift += node.drift;
            by_balance.push_back(std::uint64_t{static_cast<std::uint32_t>(node.index)} << 32 |
                                 static_cast<std::uint32_t>(*member));
        }
        std::sort(by_balance.begin(), by_balance.end());
        if (drift < 0.0) {
            std::reverse(by_balance.begin(), by_balance.end());
        }
        for (const std::uint64_t member : by_balance) {
            graph.order.push_back(static_cast<std::int32_t>(member & 0xffffffffu));
        }
        graph.group_end.push_back(static_cast<std::int32_t>(graph.order.size()));
    }
}

}  // namespace velmora::exact
