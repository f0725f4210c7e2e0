// One definition of an extension module, instantiated by each module with its own rules:
// the create and exec slots that follow the loading rules, the process-wide loading state,
// and the builtins the module captured, looked up by the module's own enum.
#pragma once

#include "pyext/loading.hpp"

#include <array>
#include <cstddef>

namespace pyext {

// A builtin a module captures at load: the enumerator its code names it by, and its name.
template <typename Which>
struct CapturedBuiltin {
    Which which;
    const char* name;
};

// The names of a list in which entry i is the enumerator numbered i, so that the enum
// indexes the captured builtins; a list out of step with its enum does not compile.
template <typename Which, std::size_t N>
consteval std::array<const char*, N> builtin_names(const std::array<CapturedBuiltin<Which>, N>& list)
{
    std::array<const char*, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(list[i].which) != i) {
            throw "the builtins must be listed in the order of their enum";
        }
        names[i] = list[i].name;
    }
    return names;
}

template <const ModuleRules& rules>
class ModuleDefinition {
public:
    static_assert(rules.captured_builtins.size() <= max_captured_builtins);

    // What the module's PyInit function returns.
    static PyObject* init() { return PyModuleDef_Init(&definition); }

    template <typename Which>
    static Borrowed builtin(Which which)
    {
        return state.builtins[static_cast<std::size_t>(which)];
    }

private:
    // Both slots are boundaries: a failure returns NULL or -1 with the exception set.
    static PyObject* create(PyObject* spec, PyModuleDef*) { return create_module(state, rules, spec); }
    static int exec(PyObject* module) { return exec_module(state, rules, module); }

    // Process-wide: one interpreter, one module object, the captured builtins.
    static inline LoadingState state;

    static inline PyModuleDef_Slot slots[] = {
        {Py_mod_create, reinterpret_cast<void*>(create)},
        {Py_mod_exec, reinterpret_cast<void*>(exec)},
        {0, nullptr},
    };

    static inline PyMethodDef no_methods[] = {{nullptr, nullptr, 0, nullptr}};

    static inline PyModuleDef definition = {
        PyModuleDef_HEAD_INIT, rules.name, nullptr, 0, no_methods, slots, nullptr, nullptr, nullptr,
    };
};

}  // namespace pyext
