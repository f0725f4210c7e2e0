// Velmora_Strategy: the live chase at the host's table. (Its body is being written.)

#include "pyext/error.hpp"
#include "strategy/public_functions.hpp"

namespace velmora {
namespace {

constexpr const char* strategy_parameters[] = {
    "casino", "table", "currency", "base_unit", "initial_balance", "goal",
    "max_loss", "number", "to_addr", "version", "liveStats",
};

pyext::Owned strategy_entry(pyext::Borrowed, std::span<PyObject* const>)
{
    pyext::raise(PyExc_NotImplementedError, "Velmora_Strategy");
}

}  // namespace

const pyext::Signature strategy_signature = {
    "Velmora_Strategy", "Velmora_Strategy", strategy_parameters, strategy_entry,
};

}  // namespace velmora
