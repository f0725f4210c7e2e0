// Calls into the host. The host module is read from the strategy module's namespace and
// the operation from the host module at every call, never cached, so a host that swaps
// either is seen by the next call. Host exceptions pass through unchanged.
#pragma once

#include "pyext/loading.hpp"
#include "pyext/ops.hpp"

namespace host_api {

using pyext::Borrowed;
using pyext::Owned;

// `<host_module>.<operation>(*args)`, with `host_module` looked up in `module`'s namespace.
template <class... Args>
Owned call_host(Borrowed module, const char* host_module, const char* operation, const Args&... args)
{
    Owned host = pyext::global(module, host_module);
    Owned function = pyext::getattr(host, operation);
    return pyext::call(function, args...);
}

}  // namespace host_api
