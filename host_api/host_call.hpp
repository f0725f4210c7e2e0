// Calls into the host. The host module is read from the strategy module's namespace and
// the operation from the host module at every call, never cached, so a host that swaps
// either is seen by the next call. Host exceptions pass through unchanged.
//
// The order is Python's for `Kestrine.operation(a, f(b))`: the name `Kestrine`, then the
// attribute `operation`, then the arguments from left to right. An argument that runs code
// is given as an `Argument` holding that code, so the call, not its caller, decides when it runs.
#pragma once

#include "pyext/loading.hpp"
#include "pyext/ops.hpp"

#include <type_traits>
#include <utility>

namespace host_api {

using pyext::Borrowed;
using pyext::Owned;

// An argument of a typed host call: an object at hand, or the code that computes it. The
// code is kept by reference, so an Argument lives only as long as the call expression it is
// written in.
class Argument {
public:
    Argument(Borrowed value) noexcept : value_(value) {}
    Argument(const Owned& value) noexcept : value_(value) {}

    template <class Compute>
        requires(std::is_invocable_r_v<Owned, Compute&> && !std::is_convertible_v<Compute, Borrowed> &&
                 !std::is_same_v<std::remove_cvref_t<Compute>, Argument>)
    Argument(Compute&& compute) noexcept
        : value_(nullptr), code_(static_cast<void*>(&compute)), run_(&run_code<std::remove_reference_t<Compute>>)
    {}

    Owned operator()() const { return run_ != nullptr ? run_(code_) : Owned::from_borrowed(value_); }

private:
    template <class Compute>
    static Owned run_code(void* code)
    {
        return (*static_cast<Compute*>(code))();
    }

    Borrowed value_;
    void* code_ = nullptr;
    Owned (*run_)(void*) = nullptr;
};

// `<host_module>.<operation>(*args)`, with `host_module` looked up in `module`'s namespace.
template <class... Args>
Owned call_host(Borrowed module, const char* host_module, const char* operation, Args&&... args)
{
    const Owned host = pyext::global(module, host_module);
    const Owned function = pyext::getattr(host, operation);
    return pyext::call(function, std::forward<Args>(args)...);
}

// `<host_module>.<operation>(*args, <keyword>=value)`
template <class Value, class... Args>
Owned call_host_with_keyword(Borrowed module, const char* host_module, const char* operation, const char* keyword,
                             Value&& value, Args&&... args)
{
    const Owned host = pyext::global(module, host_module);
    const Owned function = pyext::getattr(host, operation);
    return pyext::call_with_keyword(function, keyword, std::forward<Value>(value), std::forward<Args>(args)...);
}

}  // namespace host_api
