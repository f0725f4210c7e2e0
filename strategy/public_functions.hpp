// The functions the strategy module exposes, defined in the namespace in this order.
#pragma once

#include "pyext/signature.hpp"

namespace velmora {

extern const pyext::Signature strategy_signature;
extern const pyext::Signature simulator_signature;
extern const pyext::Signature percentage_signature;
extern const pyext::Signature optimal_base_unit_signature;

}  // namespace velmora
