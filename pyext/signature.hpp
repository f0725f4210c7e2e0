// What a module function looks like from Python: its names, its parameters and the typed
// body that receives the bound arguments.
#pragma once

#include "pyext/ref.hpp"

#include <cstddef>
#include <span>
#include <utility>

namespace pyext {

inline constexpr std::size_t max_parameters = 16;

// The body of a function: the module that owns it and the arguments, one per parameter in
// parameter order (borrowed for the length of the call). Returns the result or throws.
using FunctionBody = Owned (*)(Borrowed module, std::span<PyObject* const> arguments);

struct Signature {
    const char* name;      // __name__, and the name in argument errors
    const char* qualname;  // __qualname__
    std::span<const char* const> parameters;
    FunctionBody body;
};

namespace detail {

template <typename F>
struct ParameterCount;

template <typename R, typename... Arguments>
struct ParameterCount<R (*)(Arguments...)> {
    static constexpr std::size_t value = sizeof...(Arguments);
};

// The body that hands the bound arguments to `impl` one by one, after the module when
// `impl` takes it first.
template <auto impl, std::size_t N>
Owned call_impl(Borrowed module, std::span<PyObject* const> arguments)
{
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        if constexpr (ParameterCount<decltype(impl)>::value == N) {
            (void)module;
            return impl(Borrowed(arguments[I])...);
        } else {
            return impl(module, Borrowed(arguments[I])...);
        }
    }(std::make_index_sequence<N>{});
}

}  // namespace detail

// The signature of a function whose typed body is `impl`: one parameter name per argument of
// `impl` (after the module, when it takes the module first), and no more than the binder holds.
template <auto impl, std::size_t N>
constexpr Signature signature_for(const char* name, const char* qualname, const char* const (&parameters)[N])
{
    static_assert(N <= max_parameters, "the argument binder holds no more than max_parameters arguments");
    constexpr std::size_t arity = detail::ParameterCount<decltype(impl)>::value;
    static_assert(arity == N || arity == N + 1, "one parameter name per argument of the implementation");
    return {name, qualname, parameters, &detail::call_impl<impl, N>};
}

}  // namespace pyext
