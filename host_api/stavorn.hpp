// The host's live statistics window, `Stavorn.LiveGraph`, and its three methods.
#pragma once

#include "host_api/host_call.hpp"

namespace host_api::stavorn {

// Stavorn.LiveGraph(title, label, icon_path, initial_balance)
Owned live_graph(Borrowed module, Borrowed title, Borrowed label, Borrowed icon_path, Borrowed initial_balance);

void update_graph(Borrowed graph, Borrowed label, Borrowed spins, Borrowed balances, const Argument& stake);
void keep_alive(Borrowed graph);
void run(Borrowed graph);

}  // namespace host_api::stavorn
