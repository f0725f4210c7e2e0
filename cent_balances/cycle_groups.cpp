#include "cent_balances/cycle_groups.hpp"

#include <algorithm>
#include <climits>

namespace velmora::exact {
namespace {

constexpr std::int32_t unvisited = -1;
constexpr std::int32_t closed_mark = INT32_MAX;

// The groups as they close: their nodes group after group, and where each group ends.
struct ClosedGroups {
    pyext::Vector<std::int32_t> nodes;
    pyext::Vector<std::int32_t> end;
};

// Tarjan's strongly connected components over the nodes, without recursion. A group closes
// after every group its wins lead to: taken the other way round, they are in solving order.
// A node of a closed group is marked `closed_mark`, which no low link is ever lowered to, so
// that the nodes on the stack need no mark of their own.
ClosedGroups close_groups(const CycleGraph& graph)
{
    const std::int32_t nodes = graph.nodes();
    pyext::Vector<std::int32_t> visited(static_cast<std::size_t>(nodes), unvisited);  // in depth-first order
    pyext::Vector<std::int32_t> low(static_cast<std::size_t>(nodes), 0);
    pyext::Vector<std::int32_t> stack;
    struct Frame {
        std::int32_t node;
        std::int32_t column;
    };
    pyext::Vector<Frame> frames;
    ClosedGroups closed;
    std::int32_t count = 0;
    LandingBuffer buffer;  // the wins of the node on top, where it follows a pattern
    const auto enter = [&](std::int32_t node) {
        visited[static_cast<std::size_t>(node)] = low[static_cast<std::size_t>(node)] = count++;
        stack.push_back(node);
        frames.push_back({node, 0});
    };
    enter(graph.start);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        const std::int32_t node = frame.node;
        const std::int32_t* wins = graph.wins(node, buffer);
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
            std::int32_t member;
            do {
                member = stack.back();
                stack.pop_back();
                visited[static_cast<std::size_t>(member)] = closed_mark;
                closed.nodes.push_back(member);
            } while (member != node);
            closed.end.push_back(static_cast<std::int32_t>(closed.nodes.size()));
        }
    }
    return closed;
}

// The groups in solving order, the reverse of the order they closed in, into the graph's `order`
// and `group_end`; each one's nodes in the order of their balances, dealt out from `in_order`
// into the group's place.
void place_groups(CycleGraph& graph, ClosedGroups closed, const pyext::Vector<std::int32_t>& in_order)
{
    const auto groups = static_cast<std::int32_t>(closed.end.size());
    pyext::Vector<std::int32_t> group_of(static_cast<std::size_t>(graph.nodes()));
    pyext::Vector<std::int32_t> next(static_cast<std::size_t>(groups));  // the next place of each group's nodes
    std::int32_t placed = 0;
    for (std::int32_t group = groups; group-- > 0;) {
        const std::int32_t begin = group == 0 ? 0 : closed.end[static_cast<std::size_t>(group) - 1];
        const std::int32_t end = closed.end[static_cast<std::size_t>(group)];
        for (std::int32_t member = begin; member < end; ++member) {
            group_of[static_cast<std::size_t>(closed.nodes[static_cast<std::size_t>(member)])] = group;
        }
        next[static_cast<std::size_t>(group)] = placed;
        placed += end - begin;
        graph.group_end.push_back(placed);
    }
    pyext::Vector<std::int32_t>().swap(closed.nodes);
    graph.order.resize(static_cast<std::size_t>(graph.nodes()));
    for (const std::int32_t node : in_order) {
        graph.order[static_cast<std::size_t>(
            next[static_cast<std::size_t>(group_of[static_cast<std::size_t>(node)])]++)] = node;
    }
}

// Sweeps go upwards through a group's balances, or downwards when its wins drift down: the
// nodes of such a group are turned round.
void turn_groups_that_drift_down(CycleGraph& graph)
{
    std::int32_t begin = 0;
    for (const std::int32_t end : graph.group_end) {
        if (end - begin > 1) {
            double drift = 0.0;
            for (std::int32_t at = begin; at < end; ++at) {
                drift += graph.node(graph.order[static_cast<std::size_t>(at)]).drift;
            }
            if (drift < 0.0) {
                std::reverse(graph.order.begin() + begin, graph.order.begin() + end);
            }
        }
        begin = end;
    }
}

}  // namespace

void group_nodes(CycleGraph& graph, const pyext::Vector<std::int32_t>& in_order)
{
    place_groups(graph, close_groups(graph), in_order);
    turn_groups_that_drift_down(graph);
}

}  // namespace velmora::exact
