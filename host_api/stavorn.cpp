/*
 * Thin wrappers over the host's live graph: live_graph gets a LiveGraph from the given module
 * through call_host, and the other three functions each call the graph's method of the same name.
 */
#include "host_api/stavorn.hpp"

namespace host_api::stavorn {

Owned live_graph(Borrowed module, Borrowed title, Borrowed label, Borrowed icon_path, Borrowed initial_balance)
{
    return call_host(module, "Stavorn", "LiveGraph", title, label, icon_path, initial_balance);
}

void update_graph(Borrowed graph, Borrowed label, Borrowed spins, Borrowed balances, const Argument& stake)
{
    pyext::call_method(graph, "update_graph", label, spins, balances, stake);
}

void keep_alive(Borrowed graph) { pyext::call_method(graph, "keep_alive"); }

void run(Borrowed graph) { pyext::call_method(graph, "run"); }

}  // namespace host_api::stavorn
