// The loading rules both extension modules follow: one interpreter per process, one module
// object per process, a warning when the running interpreter is not the one built for, and
// the builtins the module's functions use captured once at load.
//
// The state is process-wide and lives in plain pointers (a destructor that decrefs must not
// run at exit without the interpreter lock). Each module has its own LoadingState.
#pragma once

#include "pyext/ref.hpp"

#include <cstdint>
#include <span>

namespace pyext {

inline constexpr std::size_t max_captured_builtins = 8;

struct LoadingState {
    std::int64_t interpreter_id = -1;
    PyObject* module = nullptr;
    PyObject* builtins[max_captured_builtins] = {};
};

struct ModuleRules {
    const char* name;
    const char* type_name;  // the dotted name of the module's function type
    std::span<const char* const> captured_builtins;
    // The module body: binds the namespace; throws on failure.
    void (*body)(Borrowed module);
};

// The create slot, given the module spec.
PyObject* create_module(LoadingState& state, const ModuleRules& rules, PyObject* spec);

// The exec slot, given the module object.
int exec_module(LoadingState& state, const ModuleRules& rules, PyObject* module);

// `import name` from inside a module body, bound as `as_name` in the module namespace.
void bind_import(Borrowed module, const char* name, const char* as_name);

// `from module_name import name`, bound under `name`.
void bind_import_from(Borrowed module, const char* module_name, const char* name);

// The value a function's global name has right now: the module namespace, then builtins,
// as a name lookup in Python code does. NameError when neither has it.
Owned global(Borrowed module, const char* name);

}  // namespace pyext
