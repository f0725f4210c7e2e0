// The strategy module `Velmora`: its definition, its loading and the names it binds.

#include "pyext/error.hpp"
#include "pyext/function.hpp"
#include "pyext/loading.hpp"
#include "pyext/module_definition.hpp"
#include "pyext/ops.hpp"
#include "strategy/builtins.hpp"
#include "strategy/public_functions.hpp"

namespace velmora {
namespace {

// The four builtins captured once at load, keyed by the Builtin enum.
constexpr auto captured_builtins = pyext::builtin_names<Builtin, 4>({{
    {Builtin::print, "print"},
    {Builtin::round, "round"},
    {Builtin::range, "range"},
    {Builtin::max, "max"},
}});

// Binds the function made from `signature` under the signature's own name. PyModule_AddObjectRef
// takes its own reference, so the local Owned still releases this one.
void define(pyext::Borrowed module, pyext::Borrowed module_name, const pyext::Signature& signature)
{
    pyext::Owned function = pyext::make_function(signature, module, module_name);
    pyext::require(PyModule_AddObjectRef(module.get(), signature.name, function.get()));
}

// import Kestrine
// import numpy as np
// import time, random, math
// from datetime import datetime
// import Stavorn
// def Velmora_Strategy(...), def Velmora_Simulator(...), ...
void module_body(pyext::Borrowed module)
{
    // Binds the module globals that the functions look up by name, such as `time` and `datetime`,
    // before any function is defined.
    pyext::bind_import(module, "Kestrine", "Kestrine");
    pyext::bind_import(module, "numpy", "np");
    pyext::bind_import(module, "time", "time");
    pyext::bind_import(module, "random", "random");
    pyext::bind_import(module, "math", "math");
    pyext::bind_import_from(module, "datetime", "datetime");
    pyext::bind_import(module, "Stavorn", "Stavorn");

    const pyext::Owned module_name = pyext::text("Velmora");
    // Binds four functions, in this order: the live run, the simulator, the percentage and the
    // optimal base unit.
    for (const pyext::Signature* signature :
         {&strategy_signature, &simulator_signature, &percentage_signature, &optimal_base_unit_signature}) {
        define(module, module_name, *signature);
    }
}

constexpr pyext::ModuleRules rules = {
    "Velmora",
    "Velmora.function",
    captured_builtins,
    module_body,
};

using Definition = pyext::ModuleDefinition<rules>;

}  // namespace

// Reads the builtin captured at load, so a later change to builtins or the module namespace is not
// seen.
pyext::Borrowed builtin(Builtin which) { return Definition::builtin(which); }

pyext::Owned round2(pyext::Borrowed x) { return pyext::call(builtin(Builtin::round), x, pyext::integer(2)); }

void print_line(const char* line) { pyext::call(builtin(Builtin::print), pyext::text(line)); }

}  // namespace velmora

// The entry point for `import Velmora`; the work is done in Definition::init.
PyMODINIT_FUNC PyInit_Velmora(void) { return velmora::Definition::init(); }
